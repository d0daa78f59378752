#!/usr/bin/env bash
# Installs what is missing, builds the library and the command-line host,
# and runs the host on the demo script in build/demo (the database file
# stays in build/demo/gorlix/stat for a look afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
mkdir -p build/demo
build/default/nicksys --dir build/demo --mkdir --echo examples/demo.nss
