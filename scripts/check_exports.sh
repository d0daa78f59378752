#!/bin/sh
# Checks a built Windows DLL against the list of names it must export:
#   check_exports.sh DLL EXPECTED_NAMES_FILE
# EXPECTED_NAMES_FILE holds one export name per line. The DLL must be a
# 32-bit PE file that exports exactly those names, each undecorated (no
# stdcall "name@N" or "_name@N"), and imports only from system DLLs, so that
# it loads beside nothing but Windows itself, and none of the calls that
# steer threads, other processes or the clock: the library starts no thread,
# and such imports are what antivirus heuristics look for. Exits 0 and prints
# "exports ok: N names" when all holds, 1 with one line per problem when not,
# 2 when it cannot run. OBJDUMP overrides the objdump used.
set -eu
set -f           # names are never globs
LC_ALL=C         # sort and comm must agree, byte by byte
export LC_ALL

objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

if [ "$#" -ne 2 ]; then
  echo "usage: check_exports.sh DLL EXPECTED_NAMES_FILE" >&2
  exit 2
fi
dll=$1
expected_file=$2
for f in "$dll" "$expected_file"; do
  if [ ! -r "$f" ]; then
    echo "check_exports: cannot read $f" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$objdump" -p "$dll" >"$work/dump" 2>"$work/err"; then
  echo "check_exports: $objdump cannot read $dll:" >&2
  cat "$work/err" >&2
  exit 2
fi

# The expected names, without blank lines, '#' comments or CR line ends.
tr -d '\r' <"$expected_file" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' |
  grep -v -e '^$' -e '^#' >"$work/expected" || true
if [ ! -s "$work/expected" ]; then
  echo "check_exports: no names in $expected_file" >&2
  exit 2
fi
sort "$work/expected" >"$work/expected.sorted"
sort -u "$work/expected" >"$work/expected.set"

# The export table: the names under "[Ordinal/Name Pointer] Table", one per
# "[   i] name" line, up to the blank line that ends the table.
awk '
  /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && /^[[:space:]]*$/ { inside = 0 }
  inside && /^[[:space:]]*\[/ { sub(/^[[:space:]]*\[[^]]*\][[:space:]]*/, ""); print }
' "$work/dump" >"$work/exports"
sort "$work/exports" >"$work/exports.sorted"
sort -u "$work/exports" >"$work/exports.set"

# Entries of the address table without a name can only be found by ordinal.
address_count=$(awk '/^[[:space:]]*Export Address Table[[:space:]]+[0-9a-fA-F]+$/ { print $NF; exit }' "$work/dump")
address_count=$((0x${address_count:-0}))

# The DLLs named in the import table, and the functions imported from them
# (the "vma  hint  name" lines under each).
sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' "$work/dump" | tr -d '\r' >"$work/imports"
awk '
  /^[[:space:]]*DLL Name:/ { inside = 1; next }
  inside && NF == 0 { inside = 0 }
  inside && $1 ~ /^[0-9a-fA-F]+$/ && $2 ~ /^[0-9]+$/ && NF == 3 { print $3 }
' "$work/dump" | tr -d '\r' >"$work/functions"

status=0
fail() {
  echo "check_exports: $dll: $*" >&2
  status=1
}

if ! grep -q 'file format pei-i386' "$work/dump"; then
  fail "not a 32-bit Windows DLL ($(sed -n 's/.*file format //p' "$work/dump" | head -n 1))"
fi

for name in $(uniq -d "$work/expected.sorted"); do
  fail "expected name listed twice: $name"
done
for name in $(uniq -d "$work/exports.sorted"); do
  fail "exported twice: $name"
done

# Names the DLL lacks, and names it has beyond the list; a decorated name is
# told apart, since it means the link lost its undecoration step.
for name in $(comm -23 "$work/expected.set" "$work/exports.set"); do
  fail "missing export: $name"
done
for name in $(comm -13 "$work/expected.set" "$work/exports.set"); do
  case $name in
    *@[0-9]*) fail "decorated export: $name (stdcall names must be undecorated)" ;;
    *) fail "unexpected export: $name" ;;
  esac
done

name_count=$(wc -l <"$work/exports" | tr -d ' ')
if [ "$address_count" -gt "$name_count" ]; then
  fail "$((address_count - name_count)) export(s) by ordinal only, without a name"
fi

# Only Windows' own DLLs may be imported: a runtime DLL of the compiler
# (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll) would have to ship
# beside ours.
while IFS= read -r import; do
  lower=$(printf '%s' "$import" | tr '[:upper:]' '[:lower:]')
  case $lower in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | api-ms-win-crt-*.dll) ;;
    *) fail "imports from a non-system DLL: $import" ;;
  esac
done <"$work/imports"

# What a thread runtime brings along: a DLL that starts no thread, stops
# none and sets no clock imports none of it.
if [ ! -s "$work/functions" ]; then
  fail "no imported function found in the dump"
fi
for name in $(grep -xE 'CreateThread|CreateRemoteThread|_beginthread(ex)?|SuspendThread|ResumeThread|GetThreadContext|SetThreadContext|TerminateThread|SetThreadPriority|SetProcessAffinityMask|OpenProcess|DuplicateHandle|SetSystemTime|SetLocalTime' "$work/functions" | sort -u); do
  fail "imports $name, which a library that starts no thread never calls"
done

if [ "$status" -eq 0 ]; then
  echo "exports ok: $name_count names"
fi
exit "$status"
