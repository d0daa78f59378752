#!/usr/bin/env bash
# Builds the Windows release of the current commit from a clean clone:
#   scripts/release.sh        writes dist/nicksys-VERSION-win32.zip
# The archive holds nicksys.dll, nicksys.exe, README.txt and INSTALL.txt
# (CR LF line ends) and SHA256SUMS. The version is project()'s in
# CMakeLists.txt. One commit always gives the same bytes: the programs carry
# no link time and no build paths, and the archive has a fixed file order,
# the commit's time on every file and no owners. Before it writes the
# archive, the script runs examples/demo.nss with the archive's nicksys.exe
# against its nicksys.dll under Wine.
# Builds with NICKSYS_JOBS jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh --windows

commit=$(git rev-parse HEAD)
if [[ -n "$(git status --porcelain)" ]]; then
  echo "release.sh: uncommitted changes are left out; building $commit" >&2
fi
version=$(sed -n 's/^project(nicksys VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; }
name=nicksys-$version-win32

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$root" "$work/src"
git -C "$work/src" -c advice.detachedHead=false checkout -q "$commit"
(cd "$work/src" && cmake --preset release >/dev/null &&
   cmake --build --preset release -j"${NICKSYS_JOBS:-6}" >/dev/null)

stage=$work/$name
mkdir "$stage"
cp "$work/src/build/release/nicksys.dll" "$work/src/build/release/nicksys.exe" "$stage/"
sed 's/\r$//; s/$/\r/' "$work/src/README.md" >"$stage/README.txt"
sed 's/\r$//; s/$/\r/; s/@VERSION@/'"$version"'/' "$work/src/docs/INSTALL.txt" >"$stage/INSTALL.txt"
files=(nicksys.dll nicksys.exe README.txt INSTALL.txt)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
files+=(SHA256SUMS)
chmod 644 "${files[@]/#/$stage/}"

# The demo, run by the archive's own program against the archive's DLL.
check=$work/check
mkdir -p "$check/gorlix/stat"
cp "${files[@]/#/$stage/}" "$check/"
if ! (cd "$check" && sh "$root/cmake/wine-run.sh" "$root/build/release-wineprefix" \
        ./nicksys.exe "$work/src/examples/demo.nss" >demo.out 2>&1); then
  echo "release.sh: the demo failed under Wine with the archive's programs:" >&2
  cat "$check/demo.out" >&2
  exit 1
fi

# Every file bears the commit's time (in UTC: the archive stores local
# time), in one order, without owners or further times (zip -X).
when=$(git log -1 --format=%ct "$commit")
touch -d "@$when" "${files[@]/#/$stage/}"
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && TZ=UTC zip -q -X -D "$root/dist/$name.zip" "${files[@]}")
(cd dist && sha256sum "$name.zip")
