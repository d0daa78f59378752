#!/bin/sh
# The layer rules of the sources, stated here and nowhere else, each with the
# check that holds the code to it. The build links the same layers apart
# (one library a unit, each linking only what it may use: CMakeLists.txt).
#
#   util/, include/   the bottom: include nothing of the project but util/.
#   vocab/            util/ and the stat constants of nicksys/statvalue.h.
#   nicksys/          the file layer and the database: itself and util/.
#   inttable/, floodprot/, random/
#                     each unit itself and util/, nothing of nicksys/ or of
#                     one another.
#   host/             the command layer: may include every unit; nothing
#                     below it, no tool and not the command-line host
#                     includes host/.
#   tools/            the units, vocab/ and util/; never host/.
#   cli/              the command-line host: the tools, vocab/ and util/,
#                     and of nicksys/ only the port (kport.h) and the log's
#                     rules (klog.h); it reaches the library itself through
#                     its exports alone, never host/.
#   tests/            test code: no source of the product (a file of the
#                     folders above not named *_test.cc) includes it.
#   OS headers        only in the platform files: the port
#                     nicksys/kport_posix.cc and kport_win32.cc, the DLL
#                     entry host/dllmain_win32.cc, and the files of cli/
#                     named *_posix.cc or *_win32.cc.
#   files in tools/   through the port alone: no file stream, no
#                     std::filesystem, no C stdio open (tests aside).
#   _WIN32            shared code asks no platform: a test of _WIN32 only
#                     in the platform files and in include/nicksys.h (the
#                     exports' calling convention).
#
# Usage: check_layers.sh [SOURCE_DIR]. Prints every include that breaks a
# rule, marked with the rule, and exits 1 when there is one.
cd "${1:-.}" || exit 2
product='util include vocab nicksys inttable floodprot random host tools cli'
hits=$(
  grep -rnE '^#include "[a-z_]+/' util include | grep -v '#include "util/' |
    sed 's|$|    <- util/ and include/ include nothing of the project above them|'
  grep -rnE '^#include "(nicksys|inttable|floodprot|random|host|tools|cli)/' vocab |
    grep -v '#include "nicksys/statvalue.h"' |
    sed 's|$|    <- vocab/ includes util/ and the stat constants only|'
  grep -rnE '^#include "(vocab|host|tools|cli|inttable|floodprot|random)/' nicksys |
    sed 's|$|    <- nicksys/ includes itself and util/ only|'
  for unit in inttable floodprot random; do
    grep -rnE '^#include "[a-z_]+/' "$unit" |
      grep -vE "#include \"($unit|util|tests)/" |
      sed "s|\$|    <- $unit/ includes itself and util/ only|"
  done
  grep -rnE '^#include "host/' tools cli |
    sed 's|$|    <- the tools and the command-line host do not include host/|'
  grep -rnE '^#include "(nicksys|inttable|floodprot|random)/' cli |
    grep -vE '#include "nicksys/(kport|klog)\.h"' |
    sed 's|$|    <- the command-line host uses the port and the log of nicksys/ only|'
  # shellcheck disable=SC2086
  grep -rnE '^#include "tests/' $product --include='*.h' --include='*.cc' |
    grep -vE '^[^:]*_test\.cc:' |
    sed 's|$|    <- no source of the product includes test code|'
  # shellcheck disable=SC2086
  grep -rnE '^#[ ]*include <(windows|winbase|winnt|winsock2?|shellapi|io|direct|share|unistd|fcntl|dlfcn|dirent|poll|pthread|termios|sys/[a-z_]+)\.h>' \
      $product --include='*.h' --include='*.cc' |
    grep -vE '^(nicksys/kport_(posix|win32)|cli/[a-z0-9_]+_(posix|win32)|host/dllmain_win32)\.cc:' |
    grep -vE '^[^:]*_test\.cc:' |
    sed 's|$|    <- OS headers only in the platform files|'
  grep -rnE '#[ ]*include <(fstream|filesystem)>|std::(i|o)?fstream|\bfopen\(' tools \
      --include='*.h' --include='*.cc' |
    grep -vE '^[^:]*(_test\.cc|_testutil\.(h|cc)):' |
    sed 's|$|    <- the tools reach files through the port alone|'
  # shellcheck disable=SC2086
  grep -rnE '^#[ ]*(if|ifdef|ifndef|elif).*_WIN32' $product --include='*.h' --include='*.cc' |
    grep -vE '^([a-z]+/[a-z0-9_]+_(posix|win32)(_test)?\.cc|include/nicksys\.h):' |
    sed 's|$|    <- shared code has no test of _WIN32|'
)
[ -z "$hits" ] && exit 0
printf '%s\n' "$hits"
exit 1
