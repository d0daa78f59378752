#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: natively,
# natively under AddressSanitizer and UndefinedBehaviorSanitizer, and as the
# 32-bit Windows DLL under Wine; then runs each fuzzer for a minute
# (NICKSYS_FUZZ_SECONDS; 0 leaves them out). Ends with one line
# "N passed, M failed" over all.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --windows || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0
for preset in default sanitize windows; do
  echo "=== $preset"
  # A Windows tree configured before the build took the win32 thread model
  # keeps the posix compiler in CMake's cache: it is configured afresh.
  fresh=()
  if [[ "$preset" == windows ]] &&
     grep -qs -- '-posix"' build/windows/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    fresh=(--fresh)
  fi
  if ! cmake --preset "$preset" "${fresh[@]}" >/dev/null ||
     ! cmake --build --preset "$preset" -j"$jobs" >/dev/null; then
    echo "build of $preset failed"
    cmake --build --preset "$preset" -j1 2>&1 | grep -E 'error' | head -20
    status=1
    failed=$((failed + 1))
    continue
  fi
  log=$(mktemp)
  # The sanitizers slow the 100,000-player round trip of the tools tenfold;
  # it runs natively and under Wine, and the sanitized run takes the rest.
  extra=()
  [[ "$preset" == sanitize ]] && extra=(-LE large)
  ctest --preset "$preset" -j"$jobs" "${extra[@]}" 2>&1 | tee "$log" | grep -E 'tests passed|\*\*\*' || true
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  if [[ -z "$summary" ]]; then
    status=1
    failed=$((failed + 1))
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [[ "$bad" -eq 0 ]] || status=1
done
# The fuzzers, a minute each (clang with libFuzzer).
echo "=== fuzz"
fuzz_log=$(mktemp)
bash scripts/fuzz.sh "${NICKSYS_FUZZ_SECONDS:-60}" 2>&1 | tee "$fuzz_log" | grep -v ' passed, '
fuzz_summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$fuzz_log" | tail -1)
rm -f "$fuzz_log"
if [[ -n "$fuzz_summary" ]]; then
  passed=$((passed + $(cut -d' ' -f1 <<<"$fuzz_summary")))
  bad=$(cut -d' ' -f3 <<<"$fuzz_summary")
  failed=$((failed + bad))
  [[ "$bad" -eq 0 ]] || status=1
else
  failed=$((failed + 1))
  status=1
fi

# Wine's server outlives its last program by a few seconds: stop it now.
if [[ -d build/windows/wineprefix ]]; then
  WINEPREFIX="$PWD/build/windows/wineprefix" wineserver -k 2>/dev/null || true
fi
echo "$passed passed, $failed failed"
exit $status
