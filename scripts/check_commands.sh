#!/bin/sh
# Checks that the command table, the reference and the script tests agree:
# every command of the table has a row in the reference's tables (its name
# in backquotes in the first cell), every name in such a first cell is a
# command of the table, and every command is run by a script test.
#   check_commands.sh COMMANDS_INC COMMANDS_MD SCRIPTS_DIR
set -eu
LC_ALL=C
export LC_ALL
if [ "$#" -ne 3 ]; then
  echo "usage: check_commands.sh COMMANDS_INC COMMANDS_MD SCRIPTS_DIR" >&2
  exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The table's rows: CMD(  name, "words", Handler).
sed -n 's/^[[:space:]]*CMD([[:space:]]*\([A-Za-z0-9_]*\)[[:space:]]*,.*/\1/p' "$1" | sort -u \
  >"$tmp/table"
if [ ! -s "$tmp/table" ]; then
  echo "check_commands: no CMD rows in $1" >&2
  exit 2
fi
# The reference's tables below "## The commands": each row's first cell
# names one or more commands in backquotes.
tr -d '\r' <"$2" |
  awk '/^## / { in_commands = ($0 == "## The commands") } in_commands && /^\|/' |
  awk -F'|' '{ print $2 }' | grep -o '`[^`]*`' | tr -d '`' | sort -u >"$tmp/documented"
# The command lines of the script tests: a line's first word.
cat "$3"/*.nss | tr -d '\r' | awk '$1 !~ /^(#|=>|!)/ && NF { print $1 }' | sort -u \
  >"$tmp/tested"
status=0
for c in $(comm -23 "$tmp/table" "$tmp/documented"); do
  echo "$c: in the command table but not in the reference ($2)" >&2
  status=1
done
for c in $(comm -13 "$tmp/table" "$tmp/documented"); do
  echo "$c: in the reference ($2) but not in the command table" >&2
  status=1
done
for c in $(comm -23 "$tmp/table" "$tmp/tested"); do
  echo "$c: run by no script test ($3/*.nss)" >&2
  status=1
done
[ "$status" -eq 0 ] && echo "check_commands: $(wc -l <"$tmp/table") commands, each documented and tested"
exit "$status"
