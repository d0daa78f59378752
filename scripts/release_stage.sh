#!/usr/bin/env bash
# Puts the files of the Windows release into a folder, as the archive holds
# them: nicksys.dll and nicksys.exe from the build, README.txt (the
# operators' guide, docs/operators.md), commands.txt and exchange.txt
# (docs/commands.md and docs/exchange.md, which the guide sends its reader
# to), INSTALL.txt (docs/INSTALL.txt with the version filled in) and
# SHA256SUMS of the others. In the texts each guide is named as the archive
# names it. Every text has CR LF line ends, SHA256SUMS too; the script
# checks that before it ends.
#   release_stage.sh SOURCE_DIR BUILD_DIR VERSION STAGE_DIR
#   release_stage.sh --list    the archive's files, one a line, in its order
set -euo pipefail

# The archive's files in its order, and where each text comes from.
files=(nicksys.dll nicksys.exe README.txt commands.txt exchange.txt INSTALL.txt SHA256SUMS)
declare -A guides=([README.txt]=operators.md [commands.txt]=commands.md
                   [exchange.txt]=exchange.md)
if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${files[@]}"
  exit 0
fi

src=$1
build=$2
version=$3
stage=$4

for text in "${!guides[@]}"; do
  if [[ ! -f "$src/docs/${guides[$text]}" ]]; then
    echo "release_stage.sh: $src/docs/${guides[$text]} is missing: it is the archive's $text" >&2
    exit 1
  fi
done
mkdir -p "$stage"
cp "$build/nicksys.dll" "$build/nicksys.exe" "$stage/"
crlf() { sed 's/\r$//; s/$/\r/'; }
# docs/commands.md, or commands.md in a link beside it, is commands.txt.
shipped=()
for text in "${!guides[@]}"; do
  shipped+=(-e "s#\(docs/\)\?\b${guides[$text]//./\\.}\b#$text#g")
done
for text in "${!guides[@]}"; do
  sed "${shipped[@]}" "$src/docs/${guides[$text]}" | crlf >"$stage/$text"
done
sed -e 's/@VERSION@/'"$version"'/' "${shipped[@]}" "$src/docs/INSTALL.txt" | crlf >"$stage/INSTALL.txt"
summed=("${files[@]:0:${#files[@]}-1}")
(cd "$stage" && sha256sum "${summed[@]}" | crlf >SHA256SUMS)
chmod 644 "${files[@]/#/$stage/}"

# Every line of every text ends in CR LF, and the last line is ended too.
for text in "${files[@]}"; do
  [[ "$text" == *.dll || "$text" == *.exe ]] && continue
  f=$stage/$text
  lines=$(wc -l <"$f")
  crlf_lines=$(grep -c $'\r$' "$f" || true)
  if [[ "$lines" -ne "$crlf_lines" || -n "$(tail -c 1 "$f" | tr -d '\n')" ]] ||
     grep -q $'\r\r' "$f"; then
    echo "release_stage.sh: $text: not every line ends in CR LF" >&2
    exit 1
  fi
done
