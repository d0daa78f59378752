#!/bin/sh
# Checks the large-address-aware flag of a 32-bit Windows program:
#   check_large_address.sh EXE on|off
# A program without it has 2 GiB of address space, as many hosts of the DLL
# do; one with it has 4 GiB on 64-bit Windows. Reads the COFF header's
# Characteristics (bit 0x20) with objdump (OBJDUMP overrides it). Exits 0 and
# prints one line when the flag is as asked, 1 when not, 2 when it cannot run.
set -eu
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
if [ "$#" -ne 2 ] || { [ "$2" != on ] && [ "$2" != off ]; }; then
  echo "usage: check_large_address.sh EXE on|off" >&2
  exit 2
fi
exe=$1
want=$2
if ! header=$("$objdump" -p "$exe" 2>/dev/null); then
  echo "check_large_address: cannot read $exe with $objdump" >&2
  exit 2
fi
flags=$(printf '%s\n' "$header" | sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p' | head -1)
if [ -z "$flags" ]; then
  echo "check_large_address: no Characteristics in the header of $exe" >&2
  exit 2
fi
if [ $((0x$flags & 0x20)) -ne 0 ]; then have=on; else have=off; fi
if [ "$have" = "$want" ]; then
  echo "large address aware: $have ($exe)"
  exit 0
fi
echo "large address aware: $have, expected $want ($exe)"
exit 1
