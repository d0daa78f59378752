#!/usr/bin/env bash
# Installs only what the demo needs (scripts/deps.sh --demo), builds the
# library and the command-line host (the demo preset, without the tests),
# and plays the demo in build/demo: examples/demo.nss on a new database
# (the host shows each line and its answer), then the leaderboard page of
# the game, build/demo/leaderboard.html. The database stays in
# build/demo/gorlix/stat for a look afterwards, as the last line says.
# Builds with NICKSYS_JOBS jobs (default: every processor).
#   scripts/demo.sh
#   scripts/demo.sh --play DIR PROGRAM...   only plays it, in the absolute
#                                           DIR, with PROGRAM... (the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--play" ]]; then
  dir=$2
  shift 2
  prog=("$@")
else
  bash scripts/deps.sh --demo
  cmake --preset demo >/dev/null
  cmake --build --preset demo -j"${NICKSYS_JOBS:-$(nproc)}" >/dev/null
  dir=$PWD/build/demo
  prog=(build/demo-build/nicksys)
fi
# A new database each time, so that the game's answers are the script's.
rm -rf "$dir/gorlix" "$dir/leaderboard.html"
mkdir -p "$dir"
"${prog[@]}" --dir "$dir" --mkdir --echo examples/demo.nss
"${prog[@]}" leaderboard "$dir/gorlix/stat/nicksys.dat" --stat scores --html "$dir/leaderboard.html"
echo "The demo's database is $dir/gorlix/stat/nicksys.dat (its log, if anything went wrong," \
     "beside it), and its leaderboard $dir/leaderboard.html; ${prog[*]} --dir $dir runs more" \
     "commands on it."
