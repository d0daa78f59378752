#!/usr/bin/env bash
# Puts the files of the Windows release into a folder, as the archive holds
# them: nicksys.dll and nicksys.exe from the build, README.txt (the
# operators' guide, docs/operators.md), INSTALL.txt (docs/INSTALL.txt with
# the version filled in) and SHA256SUMS of the four. Every text has CR LF
# line ends, SHA256SUMS too; the script checks that before it ends.
#   release_stage.sh SOURCE_DIR BUILD_DIR VERSION STAGE_DIR
set -euo pipefail
src=$1
build=$2
version=$3
stage=$4

guide=$src/docs/operators.md
if [[ ! -f "$guide" ]]; then
  echo "release_stage.sh: $guide is missing: it is the archive's README.txt" >&2
  exit 1
fi
mkdir -p "$stage"
cp "$build/nicksys.dll" "$build/nicksys.exe" "$stage/"
crlf() { sed 's/\r$//; s/$/\r/'; }
crlf <"$guide" >"$stage/README.txt"
sed 's/@VERSION@/'"$version"'/' "$src/docs/INSTALL.txt" | crlf >"$stage/INSTALL.txt"
files=(nicksys.dll nicksys.exe README.txt INSTALL.txt)
(cd "$stage" && sha256sum "${files[@]}" | crlf >SHA256SUMS)
texts=(README.txt INSTALL.txt SHA256SUMS)
chmod 644 "${files[@]/#/$stage/}" "$stage/SHA256SUMS"

# Every line of every text ends in CR LF, and the last line is ended too.
for text in "${texts[@]}"; do
  f=$stage/$text
  lines=$(wc -l <"$f")
  crlf_lines=$(grep -c $'\r$' "$f" || true)
  if [[ "$lines" -ne "$crlf_lines" || -n "$(tail -c 1 "$f" | tr -d '\n')" ]] ||
     grep -q $'\r\r' "$f"; then
    echo "release_stage.sh: $text: not every line ends in CR LF" >&2
    exit 1
  fi
done
