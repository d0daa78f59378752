#!/bin/sh
# The host's exit status and standard error tell a failed run from a clean
# one: a save that failed (savedata, and the unload's write-back) is "not
# saved" with the step and the system's reason, a database not loaded or
# held by another program each has its own status (with --check too), and
# a log that is a FIFO or a hard link never stops the run and is named.
#   failures.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
set -u
lib=$1
shift
prog="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# run NAME STATUS SCRIPT [OPTION...]: runs SCRIPT (text) in a fresh
# gorlix/stat holding one saved record, and checks the exit status.
run() {
  name=$1
  want=$2
  printf '%s\n' "$3" >script.nss
  shift 3
  rm -rf gorlix
  mkdir -p gorlix/stat
  cp base.dat gorlix/stat/nicksys.dat
  # shellcheck disable=SC2086
  timeout 60 $prog --lib "$lib" "$@" script.nss >out.raw 2>err.raw
  status=$?
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $name: exit status $status, expected $want" >&2
    sed 's/^/  err: /' err >&2
    failed=1
  fi
}
# expect NAME PATTERN: standard error of the last run matches PATTERN.
expect() {
  if ! grep -q -e "$2" err; then
    echo "FAIL: $1: standard error lacks \"$2\":" >&2
    sed 's/^/  err: /' err >&2
    failed=1
  fi
}

mkdir -p gorlix/stat
printf "addrec Ann\nsavedata\n" | $prog --lib "$lib" >/dev/null 2>&1
cp gorlix/stat/nicksys.dat base.dat

run "a clean run" 0 "getnumrecs
=> 3 1" --check
[ -s err ] && { echo "FAIL: a clean run wrote to standard error:" >&2; sed 's/^/  err: /' err >&2; failed=1; }

# The database's file turned into a directory after the load: the replace
# of savedata fails, and so does the unload's write-back.
run "savedata fails" 5 "addrec Bob
!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way
savedata
=> 1"
expect "savedata fails" "warning: .*nicksys.dat not saved.*: replace: .*; after savedata at script.nss:4$"
expect "the write-back fails" "warning: .*nicksys.dat not saved at unload: replace: "

run "only the write-back fails" 5 "!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way"
expect "only the write-back fails" "not saved at unload: replace: "

run "a damaged file, with --check" 3 "!unload 0
!poke gorlix/stat/nicksys.dat 0 0
!load
getnumrecs
=> 3 0" --check
expect "a damaged file" "warning: .*nicksys.dat not loaded: .*; after !load at script.nss:3$"
grep -qx '1 passed, 0 failed' out || { echo "FAIL: no tally beside status 3" >&2; failed=1; }

# Another program holds the file open (as the bot does) when it loads.
run "held by another program" 4 "!unload 0
!hold gorlix/stat/nicksys.dat
!load
getnumrecs
=> 3 0" --check
expect "held by another program" "nicksys.dat .*held by another program (is the bot running?)"

run "a failed check below a failed save" 5 "!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way
getnumrecs
=> 3 7" --check

# No gorlix/stat: no database at all.
mkdir nodir
(cd nodir && echo getnumrecs | $prog --lib "$lib" >/dev/null 2>&1)
status=$?
[ "$status" -eq 3 ] || { echo "FAIL: no gorlix/stat: exit status $status, expected 3" >&2; failed=1; }

# The log is no regular file: the host neither waits on a FIFO nor reads
# the file a hard link shares, and says why nothing can be shown.
rm -rf gorlix && mkdir -p gorlix/stat && cp base.dat gorlix/stat/nicksys.dat
if mkfifo gorlix/stat/nicksys.log 2>/dev/null; then
  echo getnumrecs | timeout 60 $prog --lib "$lib" >/dev/null 2>err.raw
  status=$?
  tr -d '\r' <err.raw >err
  [ "$status" -eq 0 ] || { echo "FAIL: a FIFO log: exit status $status (124: it waited)" >&2; failed=1; }
  expect "a FIFO log" "nicksys.log is not a regular file"
fi
rm -f gorlix/stat/nicksys.log
: >other.log
ln other.log gorlix/stat/nicksys.log
echo getnumrecs | timeout 60 $prog --lib "$lib" >/dev/null 2>err.raw
tr -d '\r' <err.raw >err
expect "a hard-linked log" "nicksys.log has more than one link"

# The statuses are in --help.
$prog --help >out.raw 2>&1
tr -d '\r' <out.raw | tr '\n' ' ' >help
for word in "3 the database was not loaded" "4 the database is held by another program" \
            "5 a save failed"; do
  grep -qF "$word" help || { echo "FAIL: --help lacks \"$word\"" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo "failures ok"
exit "$failed"
