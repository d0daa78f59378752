#!/bin/sh
# The guides' examples are what the programs really do: the operators'
# guide's diff example is the output of nicksys diff in the scenario it
# tells, its restore line the one restore writes, and the README's quick
# start names every package that scripts/deps.sh installs (the demo's too).
#   examples.sh SOURCE_DIR PROGRAM...
src=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# "After a script deleted Bob and gave Alice the title Thief in place of
# Boss, it says:" and the indented lines after it.
awk '/After a script deleted Bob/ { on = 1 } on && /it says:/ { take = 1; next }
     take && /^ *$/ { if (seen) exit; next } take { sub(/^ +/, ""); print; seen = 1 }' \
  "$src/docs/operators.md" >want
[ -s want ] || fail "docs/operators.md has no diff example"
mkdir -p gorlix/stat
printf '%s\n' 'addrec Alice' 'addrec Bob' 'modtitle Alice Boss' savedata \
  'delrec Bob' 'modtitle Alice Thief' savedata >scenario.nss
# shellcheck disable=SC2086
$prog scenario.nss >/dev/null 2>&1 || fail "the scenario did not run"
# shellcheck disable=SC2086
$prog diff gorlix/stat/nicksys.dat gorlix/stat/nicksys.dat.bak 2>&1 | tr -d '\r' >got
cmp -s want got || {
  fail "the guide's diff example is not what nicksys diff says"
  diff want got >&2
}

# "... restored from nicksys.dat.bak by nicksys restore; the file it
# replaced is kept as nicksys.dat.before-restore-<UTC time>", one line.
said=$(tr '\n' ' ' <"$src/docs/operators.md" | tr -s ' ' |
       grep -o '\.\.\. restored from [^<]*<UTC time>')
# shellcheck disable=SC2086
$prog restore gorlix/stat 2>&1 | tr -d '\r' >restored
pattern=$(printf '%s' "$said" | sed 's/^\.\.\. //; s/<UTC time>$//; s/[.]/[.]/g')
grep -qE "^gorlix[/\\\\]stat[/\\\\]nicksys[.]dat $pattern[0-9TZ:-]+\$" restored ||
  fail "the guide's restore line \"$said\" is not what restore says: $(cat restored)"

# The quick start's first line names each package deps.sh installs; the
# demo's sentence each that the demo installs.
quick=$(sed -n '/^## Quick start/,/^```$/p' "$src/README.md" | sed -n '/^```sh/,/^cmake/p')
for p in $(bash "$src/scripts/deps.sh" --list); do
  printf '%s\n' "$quick" | grep -qw -- "$p" || fail "the README's quick start does not name $p"
done
demo=$(tr '\n' ' ' <"$src/README.md" | grep -o 'scripts/demo.sh` installs only[^)]*)')
for p in $(bash "$src/scripts/deps.sh" --demo --list); do
  printf '%s\n' "$demo" | grep -qw -- "$p" || fail "the README's demo sentence does not name $p"
done
finish "the guides' examples"
