# Sourced by every shell test, as `. "$(dirname "$0")/../../tests/testlib.sh"`,
# once the test has taken its own leading arguments (the host's tests:
# LIBRARY, as `lib`): the arguments left are the program, `prog` (nicksys;
# for the Windows build, Wine and nicksys.exe). Enters a new scratch folder,
# `work`, removed at exit, and gives the checks below. A test ends with
# `finish NAME`.
set -u
prog="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# runs [OPTION...]: runs the program with the library `lib` (standard
# input as given) into out and err, without the CRs of the Windows build,
# and its status into `status` (124 when it had to be stopped after two
# minutes). tool ARG...: the same without --lib, for a subcommand, which
# takes none.
tool() {
  # shellcheck disable=SC2086
  timeout 120 $prog "$@" >out.raw 2>err.raw
  status=$?
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
}
runs() { tool --lib "$lib" "$@"; }
# fail MESSAGE: the test fails, saying why on standard error.
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
# status_is NAME WANT: the last run's exit status.
status_is() {
  if [ "$status" -ne "$2" ]; then
    fail "$1: exit status $status, expected $2"
    sed 's/^/  out: /' out >&2
    sed 's/^/  err: /' err >&2
  fi
}
# expect NAME PATTERN [FILE]: FILE (standard error) of the last run has a
# line matching the basic regular expression PATTERN.
expect() {
  if ! grep -q -e "$2" "${3:-err}"; then
    fail "$1: ${3:-standard error} lacks \"$2\":"
    sed 's/^/  | /' "${3:-err}" >&2
  fi
}
# expect_text NAME TEXT [FILE]: as expect, with TEXT taken as it is.
expect_text() {
  if ! grep -qF -e "$2" "${3:-err}"; then
    fail "$1: ${3:-standard error} lacks \"$2\":"
    sed 's/^/  | /' "${3:-err}" >&2
  fi
}
# run NAME STATUS SCRIPT [OPTION...]: writes SCRIPT (text) to script.nss,
# calls `prepare` (a test's own set-up before each run; none by default),
# runs the program on it with no standard input and checks the status.
prepare() { :; }
run() {
  name=$1
  want=$2
  printf '%s\n' "$3" >script.nss
  shift 3
  prepare
  runs "$@" script.nss </dev/null
  status_is "$name" "$want"
}
# finish NAME: ends the test, saying "NAME ok" when nothing failed.
finish() {
  [ "$failed" -eq 0 ] && echo "$1 ok"
  exit "$failed"
}
