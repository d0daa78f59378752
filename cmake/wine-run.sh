#!/bin/sh
# Runs a cross-built Windows program under Wine for ctest and the build:
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# PREFIX is the Wine prefix kept inside the build tree. Wine stays quiet, and
# a new prefix is set up once, under a lock, so that tests started in
# parallel neither race to create it nor pay for its slow first start.
set -eu

if [ "$#" -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
shift

WINEPREFIX=$prefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

# Wine writes its own files before a boot has finished, so the prefix counts
# as ready only once this marker exists.
ready=$prefix/.ready
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    # No Mono or Gecko: the tests need neither, and their installers would
    # otherwise ask for a download on first start.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1; then
      echo "wine-run.sh: wineboot could not set up the prefix $prefix" >&2
      exit 1
    fi
    # The registry reaches the disk when the server exits; wait for that so
    # the next start finds a complete prefix.
    wineserver -w
    : >"$ready"
  fi
  exec 9>&-
fi

exec wine "$@"
