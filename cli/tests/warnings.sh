#!/bin/sh
# The command-line host warns on standard error when the database was not
# loaded (with the reason the library logged) and when gorlix/stat is
# missing, and stays quiet when all is well; on a terminal with no script
# it says in one line how to type commands before it waits for them.
#   warnings.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
set -u
lib=$1
shift
prog="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# expect NAME PATTERN: standard error of the last run matches PATTERN.
expect() {
  if ! grep -q -e "$2" err; then
    echo "FAIL: $1: standard error lacks \"$2\":" >&2
    sed 's/^/  err: /' err >&2
    failed=1
  fi
}
run() {
  # shellcheck disable=SC2086
  echo "getnumrecs" | $prog --lib "$lib" "$@" >/dev/null 2>err.raw
  tr -d '\r' <err.raw >err
}

run
expect "no gorlix/stat" "gorlix/stat is missing"
expect "no gorlix/stat" "--mkdir"
expect "no gorlix/stat" "--scratch"

mkdir -p gorlix/stat
echo "the only good copy" >gorlix/stat/nicksys.dat.bak
run
expect "missing beside its backup" "warning: .*nicksys.dat not loaded: .*backup"
[ -e gorlix/stat/nicksys.dat ] && { echo "FAIL: a database was created beside its backup" >&2; failed=1; }

rm gorlix/stat/nicksys.dat.bak
run
if [ -s err ]; then
  echo "FAIL: a warning for a new database:" >&2
  sed 's/^/  err: /' err >&2
  failed=1
fi
# A terminal (natively: script(1) gives the program one).
if command -v script >/dev/null 2>&1 && [ "$prog" = "${prog%% *}" ]; then
  printf 'getnumrecs\n' | script -qec "$prog --lib $lib --scratch" /dev/null >tty.raw 2>&1
  tr -d '\r' <tty.raw >err
  expect "a terminal" "^nicksys: type one command a line (such as getnumrecs); Ctrl-D ends"
  if [ "$(grep -c 'type one command' err)" -ne 1 ]; then
    echo "FAIL: the hint is not one line:" >&2
    sed 's/^/  err: /' err >&2
    failed=1
  fi
fi
[ "$failed" -eq 0 ] && echo "warnings ok"
exit "$failed"
