#!/bin/sh
# The program's command line as other programs' work: a refused command
# line exits 2 with one "nicksys: " line (the subcommand named), "--" ends
# the options of a subcommand too, every subcommand's --help ends with its
# own exit statuses, and output lost on a closed or full standard output is
# reported with a status other than 0.
#   conventions.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
lib=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

mkdir -p gorlix/stat
printf 'addrec Ann\nsavedata\n' >make.nss
runs make.nss </dev/null
status_is "a database to read" 0
cp gorlix/stat/nicksys.dat ./-x.dat
echo getnumrecs >getnumrecs.nss

# Refused command lines: status 2, one line naming the program (and the
# subcommand), with the way to more help.
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  tool $args
  status_is "nicksys $args" 2
  expect_text "nicksys $args" "$message"
  [ "$(wc -l <err)" -eq 1 ] || fail "nicksys $args: more than one line on standard error"
done <<'EOF_CASES'
--bogus|nicksys: The following argument was not expected: --bogus (nicksys --help tells more)
run --bogus|nicksys run: The following argument was not expected: --bogus
info|nicksys info: FILE is required (nicksys info --help tells more)
info --bogus x.dat|nicksys info: The following argument was not expected: --bogus
info -- -x.dat extra|nicksys info: The following argument was not expected: extra
export --format xml -- -x.dat|nicksys export: --format: xml not in {json,csv}
leaderboard --stat scores --html p.html -- -x.dat --top|nicksys leaderboard: The following argument was not expected: --top
names --encoding utf-8|nicksys names:
EOF_CASES
tool leaderboard --stat scores -- -x.dat
status_is "leaderboard without --html" 2
expect_text "leaderboard without --html" "nicksys leaderboard: --html is required"

# "--" ends the options: a file whose name begins with "-" is named.
tool info -- -x.dat
status_is "info -- -x.dat" 0
expect "info -- -x.dat" "^loads  *yes" out
tool leaderboard --stat scores --html - -- -x.dat
status_is "leaderboard --html - to standard output" 0
expect_text "the page on standard output" "<td class=\"name\">Ann</td>" out

# Each subcommand's --help ends with its own statuses; the run host's
# (3, 4, 5: the database's) are not theirs.
for sub in info check export import leaderboard names diff restore; do
  tool "$sub" --help
  status_is "$sub --help" 0
  last=$(grep -v '^$' out | tail -1)
  case $last in
    "Exit status: 0 "*) ;;
    *) fail "$sub --help ends with: $last" ;;
  esac
  case $last in
    *save*) fail "$sub --help ends with the run host's statuses: $last" ;;
  esac
done
tool names --help
if grep -q -e '--encoding' out; then fail "names --help offers --encoding"; fi

# Output lost on a full or closed standard output: said, and status 2.
if [ -w /dev/full ]; then
  while IFS='|' read -r what args; do
    # shellcheck disable=SC2086
    timeout 120 $prog $args </dev/null >/dev/full 2>err.raw
    status=$?
    tr -d '\r' <err.raw >err
    status_is "$what >/dev/full" 2
    expect_text "$what >/dev/full" "standard output: cannot be written"
  done <<EOF_CASES
names|names
names stats|names stats
--help|--help
info --help|info --help
--version|--version
info|info -- -x.dat
diff|diff -- -x.dat -x.dat
the run host|--lib $lib getnumrecs.nss
EOF_CASES
fi
# shellcheck disable=SC2086
timeout 120 $prog --version >&- 2>err.raw
status=$?
tr -d '\r' <err.raw >err
status_is "--version >&-" 2
expect_text "--version >&-" "standard output: cannot be written"
finish conventions
