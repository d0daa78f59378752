#!/bin/sh
# The operator tools as an operator runs them: the program's subcommands,
# their exit statuses, what goes to standard output and to standard error,
# and the files they write or refuse to write.
#   e2e.sh TESTDATA PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
data=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# This test counts its checks: its own run, expect and check below take
# the place of the library's run and expect.
passed=0
# run STATUS ARGS...: runs the program; out and err hold its two streams,
# without the carriage returns of Windows text mode.
run() {
  want=$1
  shift
  # shellcheck disable=SC2086
  $prog "$@" >out.raw 2>err.raw
  got=$?
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: nicksys $*: exit status $got, expected $want" >&2
    sed 's/^/  err: /' err >&2
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}
# expect FILE TEXT: FILE holds TEXT (a fixed string).
expect() {
  if grep -qF -- "$2" "$1"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $1 lacks: $2" >&2
    sed 's/^/  '"$1"': /' "$1" | head -20 >&2
    failed=$((failed + 1))
  fi
}
# shown PATH: PATH as the tools' messages show it, with the platform's
# separator (\ in the Windows build).
case "$prog" in
  *.exe*) sep='\' ;;
  *) sep=/ ;;
esac
shown() {
  if [ "$sep" = / ]; then printf '%s' "$1"; else printf '%s' "$1" | tr / '\\'; fi
}
# check CONDITION MESSAGE
check() {
  if eval "$1"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $2" >&2
    failed=$((failed + 1))
  fi
}

# A database from the exchange form, and what info and check say of it.
run 0 import "$data/players.json" --out db.dat
check '[ ! -s err ]' "import wrote to standard error"
run 0 info db.dat
expect out "records     5"
expect out "groups      2"
expect out "sort type   1 (scores)"
expect out "loads       yes"
check '[ ! -s err ]' "info of a good file wrote to standard error"
run 0 check db.dat
expect out "0 violations, 0 notes"

# Round trips: export to standard output (no progress off a terminal),
# import, the same bytes; CSV tables for spreadsheets.
run 0 export db.dat
check '[ ! -s err ]' "export wrote to standard error"
cp out.raw all.json
run 0 import all.json -o db2.dat
check 'cmp -s db.dat db2.dat' "export and import changed the database"
run 0 export db2.dat -o all2.json
check 'cmp -s all.json all2.json' "a second export differs"
expect all.json '"name":"Борис"'
expect all.json '"title":"Админ"'
# The same bytes from every build: the expected exports of players.json.
check 'cmp -s all.json "$data/players.export.json"' "the JSON export differs from players.export.json"
# Standard input, read through the same port: an export piped into import
# (on Windows a pipe ends in "broken pipe", its end of data), a database
# into info.
# shellcheck disable=SC2086
$prog import - -o piped.dat <all.json >/dev/null 2>&1
check 'cmp -s piped.dat db.dat' "an export on standard input imported otherwise"
# shellcheck disable=SC2086
$prog info - <db.dat >out.raw 2>&1
tr -d '\r' <out.raw >out
expect out "records     5"
rm -f piped.dat
run 0 export db.dat --format csv -o records.csv
check 'cmp -s records.csv "$data/players.export.csv"' "the CSV export differs from players.export.csv"
check '[ "$(head -c 3 records.csv | od -An -tx1 | tr -d " ")" = efbbbf ]' "CSV without a byte order mark"
expect records.csv '"Борис"'
run 0 export db.dat --format csv --table groups -o groups.csv
expect groups.csv '"Staff","Админ","","ведущие"'

# Progress goes to a terminal only (above, standard error stayed empty).
if command -v script >/dev/null 2>&1 && [ "$prog" = "${prog%% *}" ]; then
  script -qec "$prog export db.dat -o tty.json" /dev/null >tty.log 2>&1
  expect tty.log "export: 100%"
  check 'cmp -s tty.json all.json' "an export on a terminal differs"
fi

# Existing files: refused without --force, kept as .bak with it; a file
# import replaces (perhaps a bot's, whose .bak is its own) is kept under a
# name of its own.
run 2 export db.dat -o all.json
expect err "all.json: exists (--force replaces it and keeps it as all.json.bak)"
run 0 export db.dat -o all.json --force
check '[ -f all.json.bak ] && cmp -s all.json all.json.bak' "no backup beside the replaced file"
run 2 import all.json -o db2.dat
expect err "db2.dat: exists (--force replaces it and keeps it as db2.dat.before-import-<UTC time>)"
printf 'the bot'"'"'s backup' >db2.dat.bak
run 0 import all.json -o db2.dat --force
expect err "nicksys import: db2.dat replaced; the file it replaced is kept as db2.dat.before-import-"
check '[ "$(cat db2.dat.bak)" = "the bot'"'"'s backup" ]' "import overwrote the bot's backup"
check 'cmp -s db2.dat db2.dat.before-import-*' "the replaced file is not kept"
check '[ ! -e db2.dat.tmp ]' "a temporary file was left behind"
rm -f db2.dat.bak db2.dat.before-import-*

# A symbolic link as an output is refused, with --force too (natively).
if [ "$prog" = "${prog%% *}" ] && ln -s all.json link.json 2>/dev/null; then
  run 2 export db.dat -o link.json --force
  expect err "link.json: is a symbolic link, which is not replaced"
  check '[ -L link.json ] && [ ! -e link.json.bak ] && cmp -s all.json all.json.bak' \
    "export over a symbolic link changed it"
  rm -f link.json
fi

# Paths with either slash.
mkdir -p sub
cp db.dat sub/db.dat
run 0 info 'sub\db.dat'
expect out "loads       yes"
run 0 export 'sub\db.dat' -o 'sub\x.json'
check 'cmp -s sub/x.json all.json' "a path with backslashes missed its file"

# Damaged and foreign files: one line naming the place, status 1.
head -c 300 db.dat >cut.dat
run 1 info cut.dat
expect out "loads       no: cut off in section 4 (statistics) at byte 300"
expect err "nicksys info: cut.dat: cut off in section 4 (statistics) at byte 300"
run 1 check cut.dat
expect out "violation: cut off in section 4 (statistics)"
printf 'GIF89a not a database, but long enough for a magic' >foreign.dat
run 1 info foreign.dat
expect err "not a database: the magic"
run 1 export foreign.dat -o never.json
check '[ ! -e never.json ]' "export of a foreign file wrote a file"
run 2 info missing.dat
expect err "nicksys info: missing.dat: no such file"
# A FIFO is refused without waiting for a writer (under Wine too, which
# shows it as a file until it is opened).
if mkfifo fifo.dat 2>/dev/null; then
  run 2 info fifo.dat
  expect err "nicksys info: fifo.dat: is not a regular file"
  rm -f fifo.dat
fi

# Bad exchange files: status 1, a line per problem, no file.
printf '{"format": "nicksys-database", "records": [' >bad.json
run 1 import bad.json -o never.dat
expect err "malformed JSON at byte 43"
sed 's/"numgames":/"numgamez":/' all.json >typo.json
run 1 import typo.json -o never.dat
expect err 'record 0 "Ann": stats.numgamez: unknown statistic'
expect err "5 problems; nothing written"
sed 's/"title":"Мафиози"/"title":"Mafia 中"/' all.json >cjk.json
run 1 import cjk.json -o never.dat
expect err 'record 0 "Ann": title: the character U+4E2D at byte 6 has no Windows-1251 byte'
# The export says how its texts were read; an import told otherwise refuses.
expect all.json '"encoding": "cp1251",'
run 1 import all.json -o never.dat --encoding utf-8
expect err 'document: encoding: the export'"'"'s texts were read from the database as cp1251; --encoding utf-8 would store'
# A string no name or text can be is refused where it is seen.
{ printf '{"format": "nicksys-database", "version": 1, "records": [{"name": "'
  head -c 100000 /dev/zero | tr '\0' n
  printf '"}]}'; } >long.json
run 1 import long.json -o never.dat
expect err 'record 0: the string at byte 66 is longer than 2994 bytes'
printf '{"format": "nicksys-database", "records": [{"title": "x"}]}' >short.json
run 1 import short.json -o never.dat
expect err 'record 0: name: missing'
expect err 'document: version: missing'
check '[ ! -e never.dat ] && [ ! -e never.dat.tmp ]' "a refused import wrote a file"

# The leaderboard page.
run 0 leaderboard db.dat --stat scores --mod --top 3 --html top.html
expect top.html '<td class="name">-=Dan=-</td>'
expect top.html 'data-place="3"'
run 1 leaderboard db.dat --stat nosuch --html top2.html
expect err 'unknown statistic "nosuch"'
check '[ ! -e top2.html ]' "a refused leaderboard wrote a page"

# Scripts run as before, with or without the run subcommand.
printf 'getnumrecs\n' >count.nss
mkdir -p gorlix/stat
cp db.dat gorlix/stat/nicksys.dat
run 0 count.nss
expect out "3 5"
run 0 run count.nss
expect out "3 5"
run 0 --help
expect out "leaderboard"

# A first word that is neither a subcommand nor a script is refused before
# anything is loaded, naming the subcommands; a file that is not text (a
# database) is never run as a script, nor the database written back.
ls -i gorlix/stat/nicksys.dat >inode.before
run 2 exprot gorlix/stat/nicksys.dat
expect err "nicksys: exprot: cannot be read, and it is no subcommand: run info check export import leaderboard names diff restore (nicksys --help); nothing was run"
check '[ ! -s out ]' "a mistyped subcommand ran commands"
run 2 gorlix/stat/nicksys.dat
expect err "nicksys: gorlix/stat/nicksys.dat: is a database file, not a script; nothing was run"
check '[ ! -s out ]' "a database was run as a script"
printf 'getnumrecs\n\000clear\n' >binary.nss
run 2 run count.nss binary.nss
expect err "nicksys: binary.nss: is not a script: it holds a NUL byte at byte 11; nothing was run"
check '[ ! -s out ]' "a script beside one that is not text ran"
ls -i gorlix/stat/nicksys.dat | cmp -s - inode.before
check '[ $? -eq 0 ] && cmp -s gorlix/stat/nicksys.dat db.dat && [ ! -e gorlix/stat/nicksys.log ]' \
  "a refused run loaded or wrote the database"
# Standard input is read as it comes: a NUL byte stops it before its line
# runs (a database's first line holds one).
# shellcheck disable=SC2086
$prog <gorlix/stat/nicksys.dat >out.raw 2>err.raw
status=$?
tr -d '\r' <err.raw >err
check '[ "$status" -eq 1 ] && [ ! -s out.raw ]' "a database on standard input ran: exit status $status"
expect err "nicksys: <stdin>:1: holds a NUL byte: this is not a script (a database file?), and nothing more of it is run"
check '! grep -q "unknown command" err && cmp -s gorlix/stat/nicksys.dat db.dat' \
  "a database on standard input ran as commands"

# Result bytes of 0x80 and above: \xNN, or with --utf8 the characters.
printf 'getstatcomment numgames\n' >comment.nss
run 0 --scratch comment.nss
expect out '3 \xEA\xEE\xEB-\xE2\xEE \xE8\xE3\xF0'
run 0 --scratch --utf8 comment.nss
expect out '3 кол-во игр'
run 2 --dir no/such/dir count.nss
expect err 'cannot enter the directory no/such/dir'
run 0 names priv
expect out "$(printf '29\tignorehidden')"
run 1 export db.dat --table groups -o groups.json
expect err '--table groups needs --format csv'
check '[ ! -e groups.json ]' "a refused export wrote a file"

# Extra arguments are refused in the order they were given.
run 2 info db.dat b.dat c.dat
expect err "nicksys info: The following arguments were not expected: b.dat c.dat"

# diff: one line a difference, status 0 same, 1 different, 2 not comparable.
run 0 diff db.dat db2.dat
expect out "no differences"
printf 'modstat Ann scores 99\naddrec Zoe\nsort k mod\nsavedata\n' >change.nss
mkdir -p d/gorlix/stat
cp db.dat d/gorlix/stat/nicksys.dat
run 0 --dir d change.nss
run 1 diff db.dat d/gorlix/stat/nicksys.dat
expect out 'record 0 "Ann": stats.scores: 120 -> 99'
expect out 'record 5 "Zoe": added'
expect out "ranking: sort type: 1 (scores) -> 362 (k mod (rating))"
expect out "differences"
run 2 diff db.dat cut.dat
expect err "nicksys diff: cut.dat: does not load: cut off in section 4"
run 0 info d/gorlix/stat/nicksys.dat
expect out "sort type   362 (k mod (rating))"

# restore: the backup back in place, the replaced file kept, the log told;
# a backup that does not load is refused and changes nothing.
run 0 restore d/gorlix/stat
check 'cmp -s d/gorlix/stat/nicksys.dat d/gorlix/stat/nicksys.dat.bak' "restore did not put the backup back"
check 'cmp -s d/gorlix/stat/nicksys.dat db.dat' "the restored file is not the backup savedata kept"
check 'ls d/gorlix/stat | grep -q "^nicksys.dat.before-restore-[0-9]\{8\}T[0-9]\{6\}Z$"' "restore kept no file"
expect out "$(shown d/gorlix/stat/nicksys.dat) restored from nicksys.dat.bak by nicksys restore; the file it replaced is kept as nicksys.dat.before-restore-"
expect d/gorlix/stat/nicksys.log "restored from nicksys.dat.bak by nicksys restore"
cp cut.dat d/gorlix/stat/nicksys.dat.bak
run 1 restore d/gorlix/stat
expect err "nicksys.dat.bak: does not load: cut off in section 4"
check 'cmp -s d/gorlix/stat/nicksys.dat db.dat' "a refused restore changed the database"
# restore takes the bot's folder too; an empty name is no folder (it would
# be the root's); a kept name the system cannot make is refused with its
# reason, and nothing is left behind (natively: PATH_MAX there is 4096).
cp db.dat d/gorlix/stat/nicksys.dat.bak
run 0 restore d
expect out "$(shown d/gorlix/stat/nicksys.dat) restored from nicksys.dat.bak by nicksys restore"
run 2 restore ""
expect err "nicksys restore: no folder given"
if [ "$prog" = "${prog%% *}" ]; then
  # The database's path fits (4,072 bytes), its kept name does not.
  deep=deep
  while [ ${#deep} -lt 3950 ]; do deep="$deep/$(printf '%0100d' 0)"; done
  deep="$deep/$(printf "%0$((4059 - ${#deep}))d" 0)"
  mkdir -p "$deep"
  cp db.dat "$deep/nicksys.dat"
  cp db.dat "$deep/nicksys.dat.bak"
  (cd "$deep/.." && ls) >deep.before
  timeout 60 $prog restore "$deep" >out 2>err
  status=$?
  check '[ "$status" -eq 2 ]' "restore with a kept name too long: exit status $status, expected 2"
  expect err "cannot be created: File name too long; nothing restored"
  (cd "$deep/.." && ls) | cmp -s - deep.before
  check '[ $? -eq 0 ] && [ "$(ls "$deep" | wc -l)" -eq 2 ]' "a refused restore left a file behind"
  rm -rf deep
fi
cp db.dat d/gorlix/stat/nicksys.dat

# A refused database names the way back.
cp cut.dat d/gorlix/stat/nicksys.dat
cp db.dat d/gorlix/stat/nicksys.dat.bak
run 1 info d/gorlix/stat/nicksys.dat
expect out "next        nicksys restore $(shown d/gorlix/stat) puts nicksys.dat.bak back in its place"

# A database another program holds (the bot locks its file) does not load,
# and info and restore say so (natively, where flock(1) holds a lock).
if command -v flock >/dev/null 2>&1 && [ "$prog" = "${prog%% *}" ]; then
  cp db.dat d/gorlix/stat/nicksys.dat
  flock d/gorlix/stat/nicksys.dat sh -c 'touch held; while [ ! -e release ]; do sleep 0.1; done' &
  holder=$!
  while [ ! -e held ]; do sleep 0.1; done
  run 1 info d/gorlix/stat/nicksys.dat
  expect out "loads       no: held by another program (an editor"
  run 2 restore d/gorlix/stat
  expect err "held by another program (an editor"
  touch release
  wait "$holder"
  run 0 info d/gorlix/stat/nicksys.dat
  expect out "loads       yes"
fi

# Out of memory is a refused input: the file named, status 1 (natively,
# where a limit of the address space can be set and the program starts
# under it; a sanitizer's build does not).
if [ "$prog" = "${prog%% *}" ] && (ulimit -v 250000 && $prog --version) >/dev/null 2>&1; then
  truncate -s 400M big.dat 2>/dev/null || dd if=/dev/zero of=big.dat bs=1M count=400 2>/dev/null
  (ulimit -v 250000 && exec $prog info big.dat) >out.raw 2>err.raw
  status=$?
  check '[ "$status" -eq 1 ]' "info out of memory: exit status $status, expected 1"
  tr -d '\r' <err.raw >err
  expect err "nicksys info: big.dat: out of memory: the input is too large for this machine"
  rm -f big.dat
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
