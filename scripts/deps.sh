#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, once:
# packages already present are left alone and apt is not touched at all.
#   scripts/deps.sh            the native build and its tests
#   scripts/deps.sh --demo     only what the library and the command-line
#                              host need (scripts/demo.sh): a compiler,
#                              CMake and the two header-only libraries
#   scripts/deps.sh --windows  also the i686 mingw-w64 toolchain, Wine and zip
# A last word --list prints the mode's packages and installs nothing.
set -euo pipefail
list=no
if [[ "${*: -1}" == "--list" ]]; then
  list=yes
  set -- "${@:1:$#-1}"
fi

packages=(cmake make g++ libcli11-dev nlohmann-json3-dev)
case "${1:-}" in
  --demo) ;;
  --windows | "")
    # The tests, the benchmarks, the fuzzers (clang) and the leaderboard's
    # browser check (Chromium, and python3 for the chart's XML).
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev chromium
               python3 libsqlite3-dev)
    if [[ "${1:-}" == "--windows" ]]; then
      packages+=(g++-mingw-w64-i686-posix googletest wine wine32:i386 zip)
    fi
    ;;
  *)
    echo "usage: scripts/deps.sh [--demo | --windows] [--list]" >&2
    exit 2
    ;;
esac

if [[ "$list" == yes ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}" >&2
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
