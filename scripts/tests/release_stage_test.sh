#!/usr/bin/env bash
# The release's folder as the archive holds it (scripts/release_stage.sh):
# README.txt is the operators' guide, commands.txt and exchange.txt the
# guides it sends its reader to, each named in every text as the archive
# names it, INSTALL.txt carries the version, lists the archive's files and
# says how to check SHA256SUMS on Windows, every text has CR LF line ends
# (SHA256SUMS too), and SHA256SUMS holds the right digits. Then the same of
# the source's own guides: every file they name is in the archive.
#   release_stage_test.sh SOURCE_DIR
set -uo pipefail
src=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# The programs are any bytes here; the texts are the source's own, and a
# guide with LF line ends (one with CR LF already stays as it is).
mkdir -p "$work/build" "$work/src/docs"
printf 'MZ dll\n' >"$work/build/nicksys.dll"
printf 'MZ exe\r\n' >"$work/build/nicksys.exe"
cp "$src/docs/INSTALL.txt" "$work/src/docs/"
printf '# Guide\n\nline one\r\nline two: docs/commands.md\n' >"$work/src/docs/operators.md"
printf '# Commands\n\nSee the [guide](operators.md#the-log), [exchange.md](exchange.md).\n' \
  >"$work/src/docs/commands.md"
printf '# Exchange\n' >"$work/src/docs/exchange.md"
if ! bash "$src/scripts/release_stage.sh" "$work/src" "$work/build" 9.8 "$work/stage"; then
  fail "release_stage.sh failed"
fi
cd "$work/stage" || exit 1

files="nicksys.dll nicksys.exe README.txt commands.txt exchange.txt INSTALL.txt SHA256SUMS"
[[ "$(bash "$src/scripts/release_stage.sh" --list | tr '\n' ' ')" == "$files " ]] ||
  fail "the archive's list is: $(bash "$src/scripts/release_stage.sh" --list | tr '\n' ' ')"
[[ "$(ls | sort | tr '\n' ' ')" == "$(tr ' ' '\n' <<<"$files" | sort | tr '\n' ' ')" ]] ||
  fail "the files are: $(ls | tr '\n' ' ')"
[[ "$(cat README.txt)" == $'# Guide\r\n\r\nline one\r\nline two: commands.txt\r' ]] ||
  fail "README.txt is not the guide with CR LF: $(od -c README.txt | head -3)"
[[ "$(cat commands.txt)" == \
   $'# Commands\r\n\r\nSee the [guide](README.txt#the-log), [exchange.txt](exchange.txt).\r' ]] ||
  fail "commands.txt does not name the guides as the archive does: $(cat commands.txt)"
# INSTALL.txt lists each file of the archive, one a line.
for f in $files; do
  grep -qE "^  $f +[a-z]" INSTALL.txt || fail "INSTALL.txt does not list $f"
done
cmp -s nicksys.exe "$work/build/nicksys.exe" || fail "nicksys.exe was changed"
for text in README.txt commands.txt exchange.txt INSTALL.txt SHA256SUMS; do
  bare=$(tr -d '\r' <"$text" | wc -l)
  ended=$(grep -c $'\r$' "$text")
  [[ "$bare" -eq "$ended" && "$bare" -gt 0 ]] || fail "$text: $ended of $bare lines end in CR LF"
done
grep -q '^nicksys 9.8 for Windows'$'\r''$' INSTALL.txt || fail "INSTALL.txt lacks its version"
for words in "certutil -hashfile nicksys.dll SHA256" "Get-FileHash" "SHA256SUMS"; do
  grep -qF "$words" INSTALL.txt || fail "INSTALL.txt does not say \"$words\""
done
[[ "$(wc -l <SHA256SUMS)" -eq 6 ]] || fail "SHA256SUMS has not six lines"
tr -d '\r' <SHA256SUMS | sha256sum --quiet -c - || fail "SHA256SUMS does not match the files"
# The source's own guides: every .txt or .md file the staged texts name is
# in the archive, but for links out of docs/ into the source ("../").
mkdir -p "$work/real/build"
cp "$work/build/nicksys.dll" "$work/build/nicksys.exe" "$work/real/build/"
if bash "$src/scripts/release_stage.sh" "$src" "$work/real/build" 9.8 "$work/real/stage"; then
  cd "$work/real/stage" || exit 1
  named=$(cat README.txt commands.txt exchange.txt INSTALL.txt | tr -d '\r' |
          grep -oE '(\.\./)?[A-Za-z0-9_./-]*[A-Za-z0-9_-]\.(txt|md)\b' | grep -v '^\.\./' | sort -u)
  for name in $named; do
    [[ -f "$name" ]] || fail "the archive's texts name $name, which it does not hold"
  done
  grep -q "nicksys restore" README.txt || fail "README.txt does not say nicksys restore"
else
  fail "release_stage.sh failed on the source's guides"
fi
finish "release stage"
