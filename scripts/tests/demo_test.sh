#!/usr/bin/env bash
# The demo as scripts/demo.sh plays it, twice in one folder (each run starts
# a new database): examples/demo.nss runs its game with every answer it
# states, and the leaderboard page ranks the game's players.
#   demo_test.sh SOURCE_DIR PROGRAM...
set -uo pipefail
src=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

for run in 1 2; do
  if ! bash "$src/scripts/demo.sh" --play "$work/demo" "$@" >"$work/out" 2>"$work/err"; then
    fail "run $run of the demo failed:"
    sed 's/^/  | /' "$work/err" >&2
  fi
  [[ -s "$work/err" ]] && fail "run $run wrote to standard error: $(cat "$work/err")"
done
grep -qx '> concatt' "$work/out" || fail "the demo's game has no concatt"
grep -qx '3 Dave' "$work/out" || fail "the top of the ranking is not shown"
tail -1 "$work/out" | grep -qF "$work/demo/leaderboard.html" || fail "the last line names no page"
page=$work/demo/leaderboard.html
if [[ ! -f "$page" ]]; then
  fail "no leaderboard page"
else
  order=$(grep -o 'class="name">[^<]*' "$page" | sed 's/.*>//' | tr '\n' ' ')
  [[ "$order" == "Dave Alice Carol Robert " ]] || fail "the page ranks: $order"
fi
[[ -f "$work/demo/gorlix/stat/nicksys.dat" ]] || fail "the demo's database was not kept"
finish demo
