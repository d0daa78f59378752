#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time, starting from its kept inputs in fuzz/corpus/<target>.
#   scripts/fuzz.sh [SECONDS]            default 60 per target
#   scripts/fuzz.sh --merge [SECONDS]    also keeps the new inputs that add
#                                        coverage in fuzz/corpus: the kept and
#                                        the new inputs are minimized together
#                                        to the fewest that reach every edge
#                                        (the named seeds always stay)
# Prints the executions of each target and ends "N passed, M failed".
# Builds with NICKSYS_JOBS jobs (default: every processor).
set -uo pipefail
cd "$(dirname "$0")/.."
merge=0
if [[ "${1:-}" == "--merge" ]]; then
  merge=1
  shift
fi
seconds=${1:-60}
targets=(load commands roundtrip exchange import reader)
# Each target's dictionary, where it has one.
declare -A dict=([commands]=fuzz/commands.dict [roundtrip]=fuzz/commands.dict
                 [import]=fuzz/import.dict)

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"${NICKSYS_JOBS:-$(nproc)}" >/dev/null || {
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
  dict_option=()
  [[ -n "${dict[$t]:-}" ]] && dict_option=(-dict="$PWD/${dict[$t]}")
  if build/fuzz/fuzz_"$t" -max_total_time="$seconds" -print_final_stats=1 "${dict_option[@]}" \
       -artifact_prefix="$work/artifacts/" "$work/corpus" "$PWD/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no failure"
    passed=$((passed + 1))
    if [[ $merge -eq 1 ]]; then
      # The smallest set of inputs, kept and new, that covers what all of
      # them cover; should that pass 2 MB, the smallest that reaches every
      # edge (hit counts aside). The named seeds stay whatever they add.
      mkdir -p "$work/merged"
      for counters in 1 0; do
        rm -f "$work/merged"/*
        merged=0
        build/fuzz/fuzz_"$t" -merge=1 -use_counters=$counters "$work/merged" \
          "$PWD/fuzz/corpus/$t" "$work/corpus" >"$work/merge.log" 2>&1 || break
        merged=1
        [[ $(du -sb "$work/merged" | cut -f1) -le 2000000 ]] && break
      done
      if [[ $merged -eq 1 ]]; then
        while IFS= read -r seed; do
          rm -f "$work/merged/$(sha1sum "$seed" | cut -d' ' -f1)"
          cp "$seed" "$work/merged/"
        done < <(find "fuzz/corpus/$t" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}')
        rm -f "fuzz/corpus/$t"/*
        cp "$work/merged"/* "fuzz/corpus/$t/"
        echo "fuzz $t: kept $(ls "fuzz/corpus/$t" | wc -l) inputs, $(du -sh --apparent-size "fuzz/corpus/$t" | cut -f1)"
      else
        echo "fuzz $t: the merge failed; the kept inputs stay as they were"
      fi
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
