#!/bin/sh
# check_commands.sh on a small command table, reference and script folder:
# it passes when the three agree and names the command in each way they
# can disagree.
#   check_commands_test.sh SOURCE_DIR
check="$1/scripts/check_commands.sh"
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# case NAME STATUS MESSAGE: runs the check on table.inc, ref.md and scripts/
# and expects the status and, when one is given, the message on stderr.
case_is() {
  sh "$check" table.inc ref.md scripts >out 2>err
  got=$?
  if [ "$got" -ne "$2" ] || { [ -n "$3" ] && ! grep -qF -e "$3" err; }; then
    echo "FAIL: $1: status $got (expected $2), stderr:" >&2
    sed 's/^/  | /' err >&2
    failed=1
  fi
}
reset() {
  printf '%s\n' '// rows' 'CMD(  addrec,   "r",  RunAddRec)' 'CMD(  getnumrecs, "", RunGetNumRecs)' \
    >table.inc
  printf '%s\n' '# Commands' '## The commands' '| command | parameters | answer |' '|---|---|---|' \
    '| `addrec` | name | adds |' '| `getnumrecs` | | counts |' >ref.md
  rm -rf scripts
  mkdir scripts
  printf '%s\n' '# a test' 'addrec Ann' '=> 1' 'getnumrecs' '=> 3 1' >scripts/a.nss
}

reset
case_is "all agree" 0 ""
reset
echo 'CMD(  newcmd,   "",   RunNewCmd)' >>table.inc
case_is "a new row alone" 1 "newcmd: in the command table but not in the reference"
case_is "a new row alone" 1 "newcmd: run by no script test"
reset
echo '| `newcmd` | | does |' >>ref.md
echo 'newcmd' >>scripts/a.nss
echo 'CMD(  newcmd,   "",   RunNewCmd)' >>table.inc
case_is "a new row with its line and its case" 0 ""
reset
printf '%s\n' '# Commands' '| `addrec` | name | outside the reference section |' \
  '## The commands' '| `getnumrecs` | | counts |' >ref.md
case_is "a row outside the section" 1 "addrec: in the command table but not in the reference"
reset
echo '| `oldcmd` | | gone |' >>ref.md
case_is "a documented command the table lacks" 1 "oldcmd: in the reference (ref.md) but not in the command table"
reset
printf '%s\n' '# getnumrecs in a comment' '!load' 'addrec Ann' >scripts/a.nss
case_is "a command only in a comment" 1 "getnumrecs: run by no script test"

finish check_commands_test
