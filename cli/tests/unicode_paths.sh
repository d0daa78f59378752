#!/bin/sh
# Names beyond the system's ANSI code page (Cyrillic, under Wine's and a
# Western Windows' Windows-1252): a database in such a folder is found by
# its full path, and a page is written under such a name. On Windows the
# program's manifest makes the ANSI calls take UTF-8.
#   unicode_paths.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
lib=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

mkdir -p "тест/gorlix/stat"
run "a database in a Cyrillic folder" 0 "addrec Alice
savedata" --dir "$work/тест"
[ -s "тест/gorlix/stat/nicksys.dat" ] || fail "no database was saved in the Cyrillic folder"

tool info "$work/тест/gorlix/stat/nicksys.dat"
status_is "info of the database's full path" 0
expect_text "info names the path as it was given" "тест/gorlix/stat/nicksys.dat" out
expect_text "info reads the database" "1" out

tool leaderboard --stat scores --html "топ.html" "$work/тест/gorlix/stat/nicksys.dat"
status_is "leaderboard --html топ.html" 0
[ -s "топ.html" ] || fail "leaderboard wrote no топ.html: $(ls)"
grep -q "Alice" "топ.html" 2>/dev/null || fail "топ.html does not list the player"

finish unicode_paths
