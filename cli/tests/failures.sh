#!/bin/sh
# The host's exit status and standard error tell a failed run from a clean
# one: a save that failed (savedata, and the unload's write-back) is "not
# saved" with the step and the system's reason, a database not loaded or
# held by another program each has its own status (with --check too), and
# a log that is a FIFO or a hard link never stops the run and is named.
#   failures.sh LIBRARY PROGRAM...
# PROGRAM... runs nicksys (for the Windows build: Wine and nicksys.exe).
lib=$1
shift
. "$(dirname "$0")/../../tests/testlib.sh"

# Each run starts from a fresh gorlix/stat holding one saved record.
prepare() {
  rm -rf gorlix
  mkdir -p gorlix/stat
  cp base.dat gorlix/stat/nicksys.dat
}

# start_bot: a bot that stays loaded, reading its commands from the FIFO
# bot.in (written on descriptor 3) until that is closed; returns once it
# has answered its first command. Its process is $bot.
start_bot() {
  rm -f bot.in
  mkfifo bot.in
  $prog --lib "$lib" <bot.in >bot.out 2>bot.err &
  bot=$!
  exec 3>bot.in
  echo getnumrecs >&3
  tries=0
  until grep -q '^3 1' bot.out 2>/dev/null || [ $tries -ge 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

mkdir -p gorlix/stat
printf "addrec Ann\nsavedata\n" | $prog --lib "$lib" >/dev/null 2>&1
cp gorlix/stat/nicksys.dat base.dat
echo getnumrecs >getnumrecs.nss

run "a clean run" 0 "getnumrecs
=> 3 1" --check
[ -s err ] && fail "a clean run wrote to standard error: $(cat err)"

# The database's file turned into a directory after the load: the replace
# of savedata fails, and so does the unload's write-back.
run "savedata fails" 5 "addrec Bob
!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way
savedata
=> 1"
expect "savedata fails" "warning: .*nicksys.dat not saved.*: replace: .*; after savedata at script.nss:4$"
expect "the write-back fails" "warning: .*nicksys.dat not saved at unload: replace: "

run "only the write-back fails" 5 "!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way"
expect "only the write-back fails" "not saved at unload: replace: "

# Another program writes into the file in place while the bot runs: the
# unload keeps that file, or the bot's state, beside it and says so; no save
# failed.
run "written in place, and no longer a database" 0 "addrec Bob
!poke gorlix/stat/nicksys.dat 0 88"
expect "written in place" "warning: .*nicksys.dat is not the file this bot last loaded or saved (.*): it does not load as a database, and the bot's state at unload takes its place; it is kept as nicksys.dat\.[0-9a-f]*\.other$"
[ "$(ls gorlix/stat | grep -c '\.other$')" -eq 1 ] || fail "written in place: no file kept: $(ls gorlix/stat)"

run "a damaged file, with --check" 3 "!unload 0
!poke gorlix/stat/nicksys.dat 0 0
!load
getnumrecs
=> 3 0" --check
expect "a damaged file" "warning: .*nicksys.dat not loaded: .*; after !load at script.nss:3$"
expect "a tally beside status 3" '^1 passed, 0 failed$' out

# Another program holds the file open (as the bot does) when it loads.
run "held by another program" 4 "!unload 0
!hold gorlix/stat/nicksys.dat
!load
getnumrecs
=> 3 0" --check
expect "held by another program" "nicksys.dat .*held by another program (an editor, "

# A bot that has the database loaded keeps a second one off it (the second
# loads nothing, exits 4 and names the first by its process id), and
# restore and info say that a bot has it in use; the first bot's file is
# untouched. The first bot reads its commands from a FIFO, so it stays
# loaded until that is closed.
prepare
cp base.dat gorlix/stat/nicksys.dat.bak
start_bot
printf 'addrec Eve\nsavedata\ngetnumrecs\n' | runs
status_is "a second bot" 4
expect "a second bot" "nicksys.dat not loaded: it is in use by another bot, process [0-9][0-9]* "
expect "a second bot" "nicksys.dat is in use by a bot: process [0-9][0-9]* .*: the database is not loaded"
grep -q '^3 0$' out || fail "a second bot: the database was loaded: $(cat out)"
timeout 120 $prog restore gorlix/stat >out.raw 2>err.raw
status=$?
tr -d '\r' <err.raw >err
status_is "restore beside a running bot" 2
expect "restore beside a running bot" "nicksys.dat: in use by a bot: process [0-9][0-9]* "
timeout 120 $prog info gorlix/stat/nicksys.dat >out.raw 2>err.raw
tr -d '\r' <out.raw >out
expect "info beside a running bot" "loads *no: in use by a bot: process [0-9][0-9]* " out
# Under Wine, a bot under a second Wine prefix (another wine server, whose
# process ids repeat the first one's) is kept off as well.
case $prog in
  *"/wineprefix "*)
    other_prefix=$(printf '%s' "$prog" | sed 's|/wineprefix |/wineprefix-second |')
    printf 'addrec Eve\nsavedata\ngetnumrecs\n' >second.nss
    timeout 600 $other_prefix --lib "$lib" second.nss </dev/null >out.raw 2>err.raw
    status=$?
    tr -d '\r' <out.raw >out
    tr -d '\r' <err.raw >err
    status_is "a second bot under another Wine prefix" 4
    expect "a second bot under another Wine prefix" "not loaded: it is in use by another bot, process "
    grep -q '^3 0$' out || fail "a bot under another Wine prefix loaded the database: $(cat out)"
    ;;
esac
exec 3>&-
wait $bot
cmp -s base.dat gorlix/stat/nicksys.dat || fail "a second bot: the first bot's file changed"
rm -f bot.in

run "a failed check below a failed save" 5 "!remove gorlix/stat/nicksys.dat
!mkdir gorlix/stat/nicksys.dat/in-the-way
getnumrecs
=> 3 7" --check

# A save that fails where the log cannot be written either (the log is a
# directory): the host still says so and exits 5, from what the save must
# have left on disk.
prepare
mkdir gorlix/stat/nicksys.log
printf 'addrec Bob\n!remove gorlix/stat/nicksys.dat\n!mkdir gorlix/stat/nicksys.dat/in-the-way\nsavedata\n' >script.nss
runs script.nss </dev/null
status_is "a failed save with no log" 5
expect "a failed save with no log" "nicksys.dat not saved: the file there is still the one of the last load or save; .*after savedata at script.nss:4$"
expect "a failed write-back with no log" "nicksys.dat not saved at unload: "

# A line that another process logs (another bot, a tool) is not this run's:
# it is neither shown nor counted.
prepare
start_bot
printf '2027-01-01T00:00:00 [1:1] gorlix\\stat\\nicksys.dat not saved (the file keeps the last save): write: x\n' >>gorlix/stat/nicksys.log
echo savedata >&3
exec 3>&-
wait $bot
status=$?
tr -d '\r' <bot.err >err
status_is "another process's log line" 0
[ -s err ] && fail "another process's log line was shown: $(cat err)"
rm -f bot.in

# A full disk (a 64 KiB file system) and a read-only folder, where the log
# cannot be written either: the failed save (5) and the load refused
# without the lock (3) still show. Natively, where a mount namespace can be
# made (Wine's server would not see a mount made here).
if [ "$prog" = "${prog%% *}" ] && { unshare -m true || unshare -U -r -m true; } 2>/dev/null; then
  ns="unshare -m"
  unshare -m true 2>/dev/null || ns="unshare -U -r -m"
  cat >disk.sh <<'DISK'
set -u
lib=$1; prog=$2
mkdir -p small && mount -t tmpfs -o size=64k tmpfs small || exit 77
cd small && mkdir -p gorlix/stat
printf 'addrec Ann\nsavedata\n' | $prog --lib "$lib" >/dev/null 2>&1 || exit 10
cat /dev/zero >filler 2>/dev/null
printf 'addrec Bob\nsavedata\n' | $prog --lib "$lib" >../full.out 2>../full.err
echo $? >../full.status
rm -f filler
mount -o remount,ro . 2>/dev/null || mount -o remount,ro "$PWD" || exit 77
echo getnumrecs | $prog --lib "$lib" >../ro.out 2>../ro.err
echo $? >../ro.status
DISK
  $ns sh disk.sh "$lib" "$prog"
  case $? in
    0)
      status=$(cat full.status)
      cp full.err err
      status_is "a save on a full disk" 5
      expect "a save on a full disk" "nicksys.dat not saved: the file there is still the one"
      status=$(cat ro.status)
      cp ro.err err
      status_is "a read-only folder" 3
      expect "a read-only folder" "nicksys.dat not loaded: the library holds no lock beside it"
      ;;
    77) echo "failures: no small file system here: the full-disk case is skipped" ;;
    *) fail "the full-disk case could not be set up" ;;
  esac
fi

# No gorlix/stat: no database at all.
mkdir nodir
cd nodir && runs <../getnumrecs.nss
cd .. && status_is "no gorlix/stat" 3

# The log is no regular file: the host neither waits on a FIFO nor reads
# the file a hard link shares, and says why nothing can be shown.
prepare
if mkfifo gorlix/stat/nicksys.log 2>/dev/null; then
  runs <getnumrecs.nss
  status_is "a FIFO log (124: it waited)" 0
  # (Wine's files know no FIFO: the library can only say that it cannot open it.)
  expect "a FIFO log" \
    "nicksys.log: \(not a regular file\|cannot be opened (.*)\), so nothing is logged: .*remove it"
fi
rm -f gorlix/stat/nicksys.log
: >other.log
ln other.log gorlix/stat/nicksys.log
runs <getnumrecs.nss
status_is "a hard-linked log" 0
expect "a hard-linked log" "nicksys.log: has 2 names (a hard link to another file)"

# The statuses are in --help.
runs --help
tr '\n' ' ' <out >help
for words in "3 the database was not loaded" "4 the database is in use by another bot" \
             "5 a save failed"; do
  expect_text "--help" "$words" help
done
finish failures
