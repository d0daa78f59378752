#!/bin/sh
# Checks the application manifest of a built Windows program:
#   check_manifest.sh PROGRAM
# The program must carry one manifest where Windows looks for it (resource
# type 24, RT_MANIFEST, ID 1), asking to run as its invoker (so that no
# file virtualization redirects what it writes in a protected folder), for
# the UTF-8 active code page and for long paths. Exits 0 and prints
# "manifest ok" when all holds, 1 with one line per problem when not, 2
# when it cannot run. OBJDUMP and OBJCOPY override the tools used.
set -eu
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
objcopy=${OBJCOPY:-i686-w64-mingw32-objcopy}
if [ "$#" -ne 1 ] || [ ! -r "$1" ]; then
  echo "usage: check_manifest.sh PROGRAM (a readable file)" >&2
  exit 2
fi
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$objdump" -p "$program" >"$work/dump" 2>"$work/err" ||
   ! "$objcopy" -O binary --only-section=.rsrc "$program" "$work/rsrc" 2>>"$work/err"; then
  echo "check_manifest: cannot read $program:" >&2
  cat "$work/err" >&2
  exit 2
fi

status=0
fail() {
  echo "check_manifest: $program: $*" >&2
  status=1
}

# objdump lists the resource tree, one level deeper a step of indentation:
# a type entry "Entry: ID: 0x000018" (24) and, below it, the name entry
# "Entry: ID: 0x000001".
if ! awk '
  /^[0-9a-fA-F]+   Entry: ID: / { manifest = ($4 == "0x000018,"); next }
  manifest && /^[0-9a-fA-F]+     Entry: ID: 0x000001,/ { found = 1 }
  END { exit found ? 0 : 1 }
' "$work/dump"; then
  fail "no RT_MANIFEST resource 1"
fi

# The manifest's text, as the resource holds it (UTF-8): one each.
tr -d '\r\n' <"$work/rsrc" | sed 's/></>\n</g' >"$work/lines"
count() { grep -c -F -e "$1" "$work/lines" || true; }
for want in '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
            '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
            '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'; do
  n=$(count "$want")
  [ "$n" -eq 1 ] || fail "the manifest holds \"$want\" $n times, not once"
done
n=$(count '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">')
[ "$n" -eq 1 ] || fail "$n manifests, not one"

if [ "$status" -eq 0 ]; then
  echo "manifest ok"
fi
exit "$status"
