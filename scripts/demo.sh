#!/usr/bin/env bash
# Installs only what the demo needs (scripts/deps.sh --demo), builds the
# library and the command-line host (the demo preset, without the tests),
# and runs the host on the demo script in build/demo. The database file
# stays in build/demo/gorlix/stat for a look afterwards, as the last line
# says. Builds with NICKSYS_JOBS jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j"${NICKSYS_JOBS:-$(nproc)}" >/dev/null
mkdir -p build/demo
build/demo-build/nicksys --dir build/demo --mkdir --echo examples/demo.nss
echo "The demo's database is $PWD/build/demo/gorlix/stat/nicksys.dat (its log, if anything" \
     "went wrong, beside it); build/demo-build/nicksys --dir build/demo runs more commands on it."
