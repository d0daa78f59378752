#!/bin/sh
# Checks the dynamic symbol table of the Linux library: every symbol it
# defines (functions, data, weak and unique symbols alike, not only the
# functions) is one of the names listed, one per line, in NAMES_FILE, and
# every listed name is defined.
#   check_exports_elf.sh LIBRARY NAMES_FILE
set -eu
LC_ALL=C         # sort and comm must agree, byte by byte
export LC_ALL
if [ "$#" -ne 2 ]; then
  echo "usage: check_exports_elf.sh LIBRARY NAMES_FILE" >&2
  exit 2
fi
lib=$1
names=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
grep -v -e '^[[:space:]]*$' -e '^#' "$names" | tr -d '\r' | sort >"$tmp/want"
if ! nm -D --defined-only "$lib" >"$tmp/nm"; then
  echo "check_exports_elf: nm cannot read $lib" >&2
  exit 2
fi
# "ADDRESS TYPE NAME", the name with a version ("name@@V") where the library
# has versions: the bare name counts, and a version node is a symbol too.
awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }' "$tmp/nm" | sort >"$tmp/have"
status=0
for n in $(comm -23 "$tmp/want" "$tmp/have"); do echo "missing export: $n" >&2; status=1; done
for n in $(comm -13 "$tmp/want" "$tmp/have"); do
  echo "unexpected export: $n ($(awk -v n="$n" '{ s = $3; sub(/@.*/, "", s) } s == n { print "type " $2; exit }' "$tmp/nm"))" >&2
  status=1
done
if [ "$(uniq -d "$tmp/have" | wc -l)" -ne 0 ]; then
  echo "defined twice: $(uniq -d "$tmp/have" | tr '\n' ' ')" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "exports ok: $(wc -l <"$tmp/want") names"
exit "$status"
