#!/bin/sh
# Text in and out of the host: a UTF-8 script runs as the IRC client
# would pass it (--utf8-script converts it to Windows-1251, and --utf8
# shows results as UTF-8 again); folders and scripts with Cyrillic names
# are found and named as they are (the wide command line on Windows).
#   encoding.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
lib=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# Борис in Windows-1251 is C1 EE F0 E8 F1.
run "a UTF-8 script's names reach the library in Windows-1251" 0 "addrec Борис
getuindex \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 0
getuindex Борис
=> 3 0
modtitle Борис Ведущий
gettitle \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 \\xC2\\xE5\\xE4\\xF3\\xF9\\xE8\\xE9" --scratch --check --utf8-script
expect_text "--utf8-script" "3 passed, 0 failed" out

run "without --utf8-script the bytes stay UTF-8" 1 "addrec Борис
addrec Ведущий
getuindex \\xC1\\xEE\\xF0\\xE8\\xF1
=> 3 0" --scratch --check
expect_text "no conversion" "0 passed, 1 failed" out
# ... and the script gets a hint, once.
expect_text "a UTF-8 script without --utf8-script" \
  "script.nss:1: warning: the script is UTF-8 and its lines reach the library as they are; --utf8-script converts them"
[ "$(grep -c 'the script is UTF-8' err)" -eq 1 ] || fail "the UTF-8 hint is not given once: $(cat err)"

# A Windows-1251 script (Борис, Вед) with --utf8-script: each line is refused,
# and the script gets a hint, once.
printf 'addrec \301\356\360\350\361\naddrec \302\345\344\n' >script.nss
runs --scratch --utf8-script script.nss </dev/null
status_is "a Windows-1251 script with --utf8-script" 1
expect_text "the first line" "script.nss:1: byte 8 of the line is no UTF-8"
expect_text "the second line" "script.nss:2: byte 8 of the line is no UTF-8"
expect_text "a Windows-1251 script with --utf8-script" \
  "script.nss:1: is the script Windows-1251? Without --utf8-script its lines reach the library as they are"
[ "$(grep -c 'is the script Windows-1251' err)" -eq 1 ] || fail "the Windows-1251 hint is not given once: $(cat err)"
# Without it, the same script runs, its echo shown as the answers are (a
# backslash as the script wrote it), and no hint.
printf 'addrec \301\356\360\350\361\ngettitle \\x41\301\n' >script.nss
runs --scratch --utf8 --echo script.nss </dev/null
status_is "a Windows-1251 script with --utf8 --echo" 0
expect_text "the echo of a Windows-1251 line under --utf8" "> addrec Борис" out
expect_text "the echo keeps the script's escapes" '> gettitle \x41Б' out
[ -s err ] && fail "a Windows-1251 script without --utf8-script got: $(cat err)"

run "UTF-8 both ways" 0 "addrec Борис
modtitle Борис Ведущий
gettitle Борис" --scratch --utf8-script --utf8 --echo
expect_text "--utf8 with --utf8-script" "3 Ведущий" out
expect_text "--echo with --utf8: the line as the answers" "> modtitle Борис Ведущий" out
[ -s err ] && fail "UTF-8 both ways wrote to standard error: $(cat err)"

# Control bytes in an answer never reach the terminal raw: the escape that
# begins a terminal's commands and DEL show as \xNN, with --utf8 too.
for shown in "" --utf8; do
  run "control bytes shown escaped ${shown:-plain}" 0 "addrec A
modinfo A a\\x1Bb\\x7Fc
getinfo A" --scratch $shown
  expect_text "ESC and DEL ${shown:-plain}" '3 a\x1Bb\x7Fc' out
done

# The same on a terminal: on Windows a console, written in UTF-16 whatever
# its code page (the narrow bytes would each show as a character of it).
if command -v script >/dev/null 2>&1; then
  printf 'addrec Борис\nmodtitle Борис Ведущий\ngettitle Борис\n' >console.nss
  LC_ALL=C.UTF-8 timeout 120 script -qec \
    "$prog --lib $lib --scratch --utf8-script --utf8 console.nss" /dev/null </dev/null >tty.raw 2>&1
  tr -d '\r' <tty.raw >tty
  expect_text "UTF-8 to a terminal" "3 Ведущий" tty
fi

# A character Windows-1251 lacks, and bytes that are no UTF-8: the line is
# not run, its "=>" line is passed over, and the run ends with status 1.
printf 'addrec Zo\304\201\n=> 1\naddrec \377x\ngetnumrecs\n=> 3 0\n' >script.nss
runs --scratch --check --utf8-script script.nss </dev/null
status_is "unconvertible lines" 1
expect_text "a character without a byte" \
  "script.nss:1: byte 10 of the line is U+0101, which Windows-1251 lacks"
expect_text "no UTF-8" "script.nss:3: byte 8 of the line is no UTF-8"
expect_text "the lines were not run" "1 passed, 0 failed" out

# A Cyrillic folder and script name: the database is made in that folder,
# and messages name the script as it is called.
mkdir "Папка"
printf 'addrec Ann\nsavedata\ngetnumrecs\n=> 3 2\n' >"Сценарий.nss"
runs -C "Папка" --mkdir --check "Сценарий.nss" </dev/null
[ -f "Папка/gorlix/stat/nicksys.dat" ] || fail "no database in the Cyrillic folder: $(cat err)"
expect_text "a Cyrillic script name" "Сценарий.nss:4: expected 3 \"2\", got 3 \"1\""
finish encoding
