#!/bin/sh
# Text in and out of the host: a UTF-8 script runs as the IRC client
# would pass it (--utf8-script converts it to Windows-1251, and --utf8
# shows results as UTF-8 again); folders and scripts with Cyrillic names
# are found and named as they are (the wide command line on Windows).
#   encoding.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
set -u
lib=$1
shift
prog="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# run NAME STATUS SCRIPT OPTION...: runs the script text in a scratch
# directory and checks the exit status.
run() {
  name=$1
  want=$2
  printf '%s\n' "$3" >script.nss
  shift 3
  # shellcheck disable=SC2086
  $prog --lib "$lib" --scratch "$@" script.nss >out.raw 2>err.raw
  status=$?
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $name: exit status $status, expected $want" >&2
    sed 's/^/  out: /' out >&2
    sed 's/^/  err: /' err >&2
    failed=1
  fi
}
# expect NAME FILE TEXT: FILE of the last run has a line with TEXT.
expect() {
  if ! grep -qF -e "$3" "$2"; then
    echo "FAIL: $1: $2 lacks \"$3\":" >&2
    sed "s/^/  $2: /" "$2" >&2
    failed=1
  fi
}

# Борис in Windows-1251 is C1 EE F0 E8 F1.
run "a UTF-8 script's names reach the library in Windows-1251" 0 "addrec Борис
getuindex \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 0
getuindex Борис
=> 3 0
modtitle Борис Ведущий
gettitle \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 \\xC2\\xE5\\xE4\\xF3\\xF9\\xE8\\xE9" --check --utf8-script
expect "--utf8-script" out "3 passed, 0 failed"

run "without --utf8-script the bytes stay UTF-8" 1 "addrec Борис
getuindex \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 0" --check
expect "no conversion" out "0 passed, 1 failed"

run "UTF-8 both ways" 0 "addrec Борис
modtitle Борис Ведущий
gettitle Борис" --utf8-script --utf8
expect "--utf8 with --utf8-script" out "3 Ведущий"

# A character Windows-1251 lacks, and bytes that are no UTF-8: the line is
# not run, its "=>" line is passed over, and the run ends with status 1.
printf 'addrec Zo\304\201\n=> 1\naddrec \377x\ngetnumrecs\n=> 3 0\n' >script.nss
$prog --lib "$lib" --scratch --check --utf8-script script.nss >out.raw 2>err.raw
status=$?
tr -d '\r' <out.raw >out
tr -d '\r' <err.raw >err
[ "$status" -eq 1 ] || { echo "FAIL: unconvertible lines: exit status $status, expected 1" >&2; failed=1; }
expect "a character without a byte" err "script.nss:1: byte 10 of the line is U+0101, which Windows-1251 lacks"
expect "no UTF-8" err "script.nss:3: byte 8 of the line is no UTF-8"
expect "the lines were not run" out "1 passed, 0 failed"

# A Cyrillic folder and script name: the database is made in that folder,
# and messages name the script as it is called.
mkdir "Папка"
printf 'addrec Ann\nsavedata\ngetnumrecs\n=> 3 2\n' >"Сценарий.nss"
# shellcheck disable=SC2086
$prog --lib "$lib" -C "Папка" --mkdir --check "Сценарий.nss" >out.raw 2>err.raw
tr -d '\r' <err.raw >err
[ -f "Папка/gorlix/stat/nicksys.dat" ] ||
  { echo "FAIL: no database in the Cyrillic folder:" >&2; ls -R >&2; sed 's/^/  err: /' err >&2; failed=1; }
expect "a Cyrillic script name" err "Сценарий.nss:4: expected 3 \"2\", got 3 \"1\""

[ "$failed" -eq 0 ] && echo "encoding ok"
exit "$failed"
