#!/bin/sh
# Checks the dynamic symbol table of the Linux library: the functions it
# exports are exactly the names listed, one per line, in NAMES_FILE.
#   check_exports_elf.sh LIBRARY NAMES_FILE
set -eu
if [ "$#" -ne 2 ]; then
  echo "usage: check_exports_elf.sh LIBRARY NAMES_FILE" >&2
  exit 2
fi
lib=$1
names=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
grep -v -e '^[[:space:]]*$' -e '^#' "$names" | tr -d '\r' | sort >"$tmp/want"
nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }' | sort >"$tmp/have"
status=0
for n in $(comm -23 "$tmp/want" "$tmp/have"); do echo "missing export: $n" >&2; status=1; done
for n in $(comm -13 "$tmp/want" "$tmp/have"); do echo "unexpected export: $n" >&2; status=1; done
[ "$status" -eq 0 ] && echo "exports ok: $(wc -l <"$tmp/want") names"
exit "$status"
