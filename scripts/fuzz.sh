#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting
# from its kept inputs in fuzz/corpus/<target>.
#   scripts/fuzz.sh [OPTIONS] [SECONDS [TARGET...]]
#     SECONDS          per target, default 60 (0 runs none); TARGETs default
#                      to all of them
#     --merge          also keeps the new inputs that add coverage in
#                      fuzz/corpus: the kept and the new inputs are minimized
#                      together to the fewest that reach every edge (the
#                      named seeds always stay), each input run once more by
#                      the build with AddressSanitizer
#     --jobs N         N fuzzing processes a target (libFuzzer -fork), which
#                      share the inputs they find
#     --max-len BYTES  the longest input the mutations make (libFuzzer
#                      -max_len; by default the longest kept input); longer
#                      kept inputs are cut to it
#     --preset NAME    fuzz (AddressSanitizer and UBSan, the default) or
#                      fuzz-fast (UBSan alone, no comparison tracing: three
#                      to four times as fast, for long runs; --merge replays
#                      what they keep under the former)
# Prints the executions of each target and ends "N passed, M failed".
# Builds with NICKSYS_JOBS jobs (default: every processor).
set -uo pipefail
cd "$(dirname "$0")/.."
merge=0
jobs=0
max_len=0
preset=fuzz
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --merge) merge=1; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --max-len) max_len=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
seconds=${1:-60}
[[ $# -gt 0 ]] && shift
# No time, no run (and no build): how the test command leaves the fuzzers out.
if [[ "$seconds" == 0 ]]; then
  echo "fuzzers left out (0 seconds)"
  echo "0 passed, 0 failed"
  exit 0
fi
targets=(load commands roundtrip exchange import reader)
[[ $# -gt 0 ]] && targets=("$@")
# Each target's dictionary, where it has one.
declare -A dict=([commands]=fuzz/commands.dict [roundtrip]=fuzz/commands.dict
                 [import]=fuzz/import.dict)

presets=("$preset")
[[ $merge -eq 1 && "$preset" != fuzz ]] && presets+=(fuzz)
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null && cmake --build --preset "$p" -j"${NICKSYS_JOBS:-$(nproc)}" >/dev/null || {
    echo "build of the fuzzers ($p) failed"
    echo "0 passed, 1 failed"
    exit 1
  }
done
options=(-print_final_stats=1)
[[ $jobs -gt 0 ]] && options+=(-fork="$jobs")
[[ $max_len -gt 0 ]] && options+=(-max_len="$max_len")
passed=0
failed=0
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  log="$work/log"
  mkdir -p "$work/corpus" "$work/artifacts"
  dict_option=()
  [[ -n "${dict[$t]:-}" ]] && dict_option=(-dict="$PWD/${dict[$t]}")
  # The command targets change into a scratch directory: every path given
  # to them is absolute.
  if build/"$preset"/fuzz_"$t" -max_total_time="$seconds" "${options[@]}" "${dict_option[@]}" \
       -artifact_prefix="$work/artifacts/" "$work/corpus" "$PWD/fuzz/corpus/$t" >"$log" 2>&1; then
    # One process prints its count; the parent of forked ones, its running
    # total on every line.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    [[ -z "$runs" ]] && runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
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
        echo "fuzz $t: the merge failed; the kept inputs stay as they were (last lines of its log follow)"
        tail -20 "$work/merge.log"
        failed=$((failed + 1))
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
