#!/bin/sh
# The command-line host warns on standard error when the database was not
# loaded (with the reason the library logged) and when gorlix/stat is
# missing, and stays quiet when all is well; on a terminal with no script
# it says in one line how to type commands before it waits for them.
#   warnings.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
lib=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# Paths in the warnings, the library's lines among them, have the
# platform's one separator: \ in the Windows build, / natively.
case "$prog" in
  *.exe*) sep='\' other=/ ;;
  *) sep=/ other='\' ;;
esac
one_separator() {
  if grep -F -e "$other" err >/dev/null; then
    fail "$1: a path with the other platform's separator ($other):"
    sed 's/^/  | /' err >&2
  fi
}

echo getnumrecs | runs
expect_text "no gorlix/stat" "gorlix${sep}stat is missing"
expect "no gorlix/stat" "--mkdir"
expect "no gorlix/stat" "--scratch"
one_separator "no gorlix/stat"

mkdir -p gorlix/stat
echo "the only good copy" >gorlix/stat/nicksys.dat.bak
echo getnumrecs | runs
expect "missing beside its backup" "warning: .*nicksys.dat not loaded: .*backup"
expect_text "missing beside its backup" "nicksys restore gorlix${sep}stat puts nicksys.dat.bak back"
one_separator "missing beside its backup"
[ -e gorlix/stat/nicksys.dat ] && fail "a database was created beside its backup"

rm gorlix/stat/nicksys.dat.bak
echo getnumrecs | runs
if [ -s err ]; then
  fail "a warning for a new database:"
  sed 's/^/  err: /' err >&2
fi

# Called through PATH, without --lib, it finds the library beside itself.
if [ "$prog" = "${prog%% *}" ]; then
  echo getnumrecs | PATH="$(dirname "$prog"):$PATH" timeout 120 "$(basename "$prog")" --scratch \
    >out 2>err || fail "through PATH: $(cat err)"
  expect "through PATH" "^3 0$" out
fi

# A terminal (natively: script(1) gives the program one).
if command -v script >/dev/null 2>&1 && [ "$prog" = "${prog%% *}" ]; then
  printf 'getnumrecs\n' | script -qec "$prog --lib $lib --scratch" /dev/null >tty.raw 2>&1
  tr -d '\r' <tty.raw >err
  expect "a terminal" "^nicksys: type one command a line (such as getnumrecs); Ctrl-D ends"
  [ "$(grep -c 'type one command' err)" -eq 1 ] || fail "the hint is not one line"
fi
finish warnings
