#!/usr/bin/env bash
# Builds the Windows release of the current commit from a clean clone:
#   scripts/release.sh          writes dist/nicksys-VERSION-win32.zip
#   scripts/release.sh --twice  builds it twice, from two clones in two
#                               folders, and stops unless the bytes agree
# The archive holds nicksys.dll, nicksys.exe, README.txt (the operators'
# guide, docs/operators.md), commands.txt and exchange.txt (the guides it
# sends its reader to), INSTALL.txt and SHA256SUMS, the texts with CR LF
# line ends (scripts/release_stage.sh, which also lists them). The version is project()'s
# in CMakeLists.txt; nicksys.exe --version also names the commit. One commit
# always gives the same bytes: the programs carry no link time and no build
# paths, and the archive has a fixed file order, the commit's time on every
# file and no owners. Before it writes the archive, the script runs
# examples/demo.nss with the archive's nicksys.exe against its nicksys.dll
# under Wine.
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

builds=1
[[ "${1:-}" == "--twice" ]] && builds=2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in $(seq "$builds"); do
  src=$work/src$build
  git clone -q --no-checkout "$root" "$src"
  git -C "$src" -c advice.detachedHead=false checkout -q "$commit"
  (cd "$src" && cmake --preset release >/dev/null &&
     cmake --build --preset release -j"${NICKSYS_JOBS:-6}" >/dev/null)
  bash "$src/scripts/release_stage.sh" "$src" "$src/build/release" "$version" "$work/stage$build"
done
stage=$work/$name
mv "$work/stage1" "$stage"
mapfile -t files < <(bash "$src/scripts/release_stage.sh" --list)
if [[ "$builds" -eq 2 ]]; then
  for f in "${files[@]}"; do
    if ! cmp -s "$stage/$f" "$work/stage2/$f"; then
      echo "release.sh: $f differs between two builds of $commit" >&2
      exit 1
    fi
  done
  echo "release.sh: two builds of $commit in two folders agree byte for byte" >&2
fi
src=$work/src1

# The demo, run by the archive's own program against the archive's DLL.
check=$work/check
mkdir -p "$check/gorlix/stat"
cp "${files[@]/#/$stage/}" "$check/"
if ! (cd "$check" && sh "$root/cmake/wine-run.sh" "$root/build/release-wineprefix" \
        ./nicksys.exe "$src/examples/demo.nss" >demo.out 2>&1); then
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
echo "release.sh: wrote $root/dist/$name.zip"
