#!/usr/bin/env bash
# The release's folder as the archive holds it (scripts/release_stage.sh):
# README.txt is the operators' guide, INSTALL.txt carries the version and
# says how to check SHA256SUMS on Windows, every text has CR LF line ends
# (SHA256SUMS too), and SHA256SUMS holds the right digits.
#   release_stage_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The programs are any bytes here; the texts are the source's own, and a
# guide with LF line ends (one with CR LF already stays as it is).
mkdir -p "$work/build" "$work/src/docs"
printf 'MZ dll\n' >"$work/build/nicksys.dll"
printf 'MZ exe\r\n' >"$work/build/nicksys.exe"
cp "$src/docs/INSTALL.txt" "$work/src/docs/"
printf '# Guide\n\nline one\r\nline two\n' >"$work/src/docs/operators.md"
if ! bash "$src/scripts/release_stage.sh" "$work/src" "$work/build" 9.8 "$work/stage"; then
  fail "release_stage.sh failed"
fi
cd "$work/stage" || exit 1

[[ "$(ls | sort | tr '\n' ' ')" == "INSTALL.txt README.txt SHA256SUMS nicksys.dll nicksys.exe " ]] ||
  fail "the files are: $(ls | tr '\n' ' ')"
[[ "$(cat README.txt)" == $'# Guide\r\n\r\nline one\r\nline two\r' ]] ||
  fail "README.txt is not the guide with CR LF: $(od -c README.txt | head -3)"
cmp -s nicksys.exe "$work/build/nicksys.exe" || fail "nicksys.exe was changed"
for text in README.txt INSTALL.txt SHA256SUMS; do
  bare=$(tr -d '\r' <"$text" | wc -l)
  ended=$(grep -c $'\r$' "$text")
  [[ "$bare" -eq "$ended" && "$bare" -gt 0 ]] || fail "$text: $ended of $bare lines end in CR LF"
done
grep -q '^nicksys 9.8 for Windows'$'\r''$' INSTALL.txt || fail "INSTALL.txt lacks its version"
for words in "certutil -hashfile nicksys.dll SHA256" "Get-FileHash" "SHA256SUMS"; do
  grep -qF "$words" INSTALL.txt || fail "INSTALL.txt does not say \"$words\""
done
[[ "$(wc -l <SHA256SUMS)" -eq 4 ]] || fail "SHA256SUMS has not four lines"
tr -d '\r' <SHA256SUMS | sha256sum --quiet -c - || fail "SHA256SUMS does not match the files"
# The operators' guide of the source (not the developers' README).
[[ -f "$src/docs/operators.md" ]] || fail "the source has no docs/operators.md"
[[ "$failed" -eq 0 ]] && echo "release stage ok"
exit "$failed"
