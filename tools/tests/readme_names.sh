#!/bin/sh
# The README's table of privilege, setting and lockset names against what
# `nicksys names` lists from the library's own tables, slot by slot.
#   readme_names.sh README PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
readme=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"
# The table's rows as "slot priv set lockset", backticks dropped, "none"
# for an unnamed slot.
awk -F'|' '/^### Privilege, setting and lockset names/ { on = 1; next }
  on && /^###/ { exit }
  on && $2 ~ /^ *[0-9]+ *$/ {
    line = $2 " " $3 " " $4 " " $5
    gsub(/`/, "", line); gsub(/  */, " ", line); sub(/^ /, "", line); sub(/ $/, "", line)
    print line }' "$readme" >"$work/readme"
if [ "$(wc -l <"$work/readme")" -ne 30 ]; then
  echo "FAIL: the README's names table has $(wc -l <"$work/readme") rows, not 30" >&2
  exit 1
fi
column=2
for table in priv set lockset; do
  # shellcheck disable=SC2068
  "$@" names $table | tr -d '\r' | tail -n +2 |
    awk -F'\t' '{ print $1 " " ($2 == "(no name)" ? "none" : $2) }' >"$work/listed"
  cut -d' ' -f1,$column "$work/readme" >"$work/table"
  # Slots beyond the table's bank are "none" in the README.
  if ! head -n "$(wc -l <"$work/listed")" "$work/table" | cmp -s - "$work/listed" ||
     tail -n +"$(($(wc -l <"$work/listed") + 1))" "$work/table" | grep -qv ' none$'; then
    echo "FAIL: the README's $table column differs from nicksys names $table:" >&2
    head -n "$(wc -l <"$work/listed")" "$work/table" | diff - "$work/listed" >&2
    failed=1
  fi
  column=$((column + 1))
done
finish "the README's names table"
