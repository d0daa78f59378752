#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time, starting from its kept inputs in fuzz/corpus/<target>.
#   scripts/fuzz.sh [SECONDS]            default 60 per target
#   scripts/fuzz.sh --merge [SECONDS]    also keeps the new inputs that add
#                                        coverage (minimized) in fuzz/corpus
# Prints the executions of each target and ends "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
merge=0
if [[ "${1:-}" == "--merge" ]]; then
  merge=1
  shift
fi
seconds=${1:-60}
targets=(load commands roundtrip)

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)" >/dev/null || {
  echo "build of the fuzzers failed"
  echo "0 passed, 1 failed"
  exit 1
}
passed=0
failed=0
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  log="$work/log"
  mkdir -p "$work/corpus" "$work/artifacts"
  if build/fuzz/fuzz_"$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/" "$work/corpus" "$PWD/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no failure"
    passed=$((passed + 1))
    if [[ $merge -eq 1 ]]; then
      build/fuzz/fuzz_"$t" -merge=1 "$PWD/fuzz/corpus/$t" "$work/corpus" >/dev/null 2>&1
    fi
  else
    echo "fuzz $t: FAILED; the input is kept in fuzz/corpus/$t (last lines of the log follow)"
    for a in "$work"/artifacts/*; do [[ -f "$a" ]] && cp "$a" "fuzz/corpus/$t/"; done
    tail -30 "$log"
    failed=$((failed + 1))
  fi
  rm -rf "$work"
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
