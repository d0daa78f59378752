#!/usr/bin/env bash
# Builds the library and every test with clang's source-based coverage, runs
# the tests (ctest: unit, out-of-memory, crash, script, fuzz replay and soak
# tests), and reports the line and branch coverage of the library: every
# file of host/, nicksys/, inttable/, floodprot/, random/ and util/ (the
# tests, fuzzers, benchmarks and command-line host left out), then the
# lines and branches that the tests leave uncovered in the loader, the
# saver and the file layer (docs/coverage.md says why each is left).
#   scripts/coverage.sh             report on standard output and in
#                                   build/coverage/report.txt
# Needs clang++, llvm-profdata-14 and llvm-cov-14 (Debian: clang,
# llvm-14); uses at most NICKSYS_JOBS (default 4) jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
jobs=${NICKSYS_JOBS:-4}
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)
flags="-fprofile-instr-generate -fcoverage-mapping"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

rm -rf "$build/profiles"
mkdir -p "$build/profiles"
# One profile per process (%p); the host loads the library as a shared
# object, whose counters land in the same files. (llvm-cov's warning of
# functions with mismatched data, hidden below, concerns main, the fuzz
# entry point and the replaced operator new: several test programs define
# them differently. None is library code.)
LLVM_PROFILE_FILE="$PWD/$build/profiles/%p-%m.profraw" \
  ctest --test-dir "$build" -j"$jobs" --output-on-failure | tail -3
"$profdata" merge -sparse "$build"/profiles/*.profraw -o "$build/all.profdata"

objects=("$build/nicksys_tests")
for o in nicksys_host_tests nicksys_oom_tests nicksys_crashtest nicksys_soak fuzz_load_replay \
         fuzz_commands_replay fuzz_roundtrip_replay libnicksys.so; do
  [[ -f "$build/$o" ]] && objects+=(-object "$build/$o")
done
library_only='(^/usr/|/tests/|_test\.cc$|/fuzz/|/bench/|/cli/)'
file_layer=(nicksys/knicksysfile.cc nicksys/kfile.cc nicksys/kbuffile.cc nicksys/klog.cc
            nicksys/kport_posix.cc)
report() {
  "$cov" report "${objects[@]}" -instr-profile="$build/all.profdata" "$@" 2>/dev/null
}
{
  echo "== line and branch coverage of the library"
  report -ignore-filename-regex="$library_only"
  echo
  echo "== the loader, the saver and the file layer"
  report "${file_layer[@]}"
  echo
  echo "== what the tests leave uncovered there (docs/coverage.md says why)"
  for f in "${file_layer[@]}"; do
    echo "-- $f"
    "$cov" show "${objects[@]}" -instr-profile="$build/all.profdata" -show-branches=count \
      "$f" 2>/dev/null |
      grep -E '^ *[0-9]+\| +0\||Branch \([0-9]+:[0-9]+\): \[True: 0,|False: 0\]' |
      sed -E 's/^ *\| *//' | sort -u || echo "(nothing)"
  done
} | tee "$build/report.txt"
