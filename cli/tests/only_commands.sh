#!/bin/sh
# The host calls the command table's names and nothing else: a script line
# naming a function of the C library (exit, puts, abort) or of the C++
# runtime, a lifecycle export or a symbol of the library's own, is an
# unknown command, reported with the run going on, and the run ends with
# its tally and a non-zero status.
#   only_commands.sh PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
. "$(dirname "$0")/../../tests/testlib.sh"
cat >names.nss <<'SCRIPT'
exit 0
puts x
abort
malloc 100
LoadDll
UnloadDll 0
_ZNSt8__detail18__to_chars_10_implImEEvPcjT_E8__digits
RunCommand 0
ADDREC Bob
addrec Bob
=> 1
getnumrecs
=> 3 1
SCRIPT
# shellcheck disable=SC2086
$prog --scratch --check names.nss >out.raw 2>err.raw
status=$?
tr -d '\r' <out.raw >out
tr -d '\r' <err.raw >err
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit status $status, expected 1" >&2
  failed=1
fi
if ! grep -qx '2 passed, 0 failed' out; then
  echo "FAIL: no tally \"2 passed, 0 failed\"; standard output:" >&2
  sed 's/^/  out: /' out >&2
  failed=1
fi
for name in exit puts abort malloc LoadDll UnloadDll \
            _ZNSt8__detail18__to_chars_10_implImEEvPcjT_E8__digits RunCommand ADDREC; do
  if ! grep -qF "unknown command '$name'" err; then
    echo "FAIL: '$name' is not reported as an unknown command" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  sed 's/^/  err: /' err >&2
  exit 1
fi
echo "only the command table's names are called: ok"
