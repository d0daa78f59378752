#!/bin/sh
# Checks that no fault-injection symbol is in the given binaries (the library
# and the command-line host): the seam that fails calls on purpose is linked
# into test binaries only.
#   check_no_injection.sh BINARY...   (NM may name the nm to use)
set -eu
nm_tool=${NM:-nm}
status=0
for bin in "$@"; do
  hits=$("$nm_tool" -C "$bin" | grep -E 'kfault|kport_os|KFileFailStep|KFileStep' || true)
  if [ -n "$hits" ]; then
    echo "$bin: carries fault injection:" >&2
    echo "$hits" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no injection symbols in $# binaries"
exit "$status"
