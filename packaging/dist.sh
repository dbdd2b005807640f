#!/usr/bin/env bash
# Builds the Octave package hompoly-<version>.tar.gz from the source tree:
#   packaging/dist.sh [output directory]   (default: the repository root)
# The version is the project VERSION in CMakeLists.txt; the modules are
# those of mex/modules.txt as the build reads them (cmake/modules.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
out=${1:-$root}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^project(hompoly VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "dist: no project VERSION in $root/CMakeLists.txt" >&2
  exit 1
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
  date=$(git -C "$root" log -1 --format=%cs 2>/dev/null || date -u +%Y-%m-%d)
fi

mapfile -t modules < <(hompoly_modules "$root")
if [ "${#modules[@]}" -eq 0 ]; then
  echo "dist: no modules in $root/mex/modules.txt" >&2
  exit 1
fi
for name in "${modules[@]}"; do
  if ! grep -qx " $name" "$root/packaging/INDEX.in"; then
    echo "dist: module $name is missing from packaging/INDEX.in" >&2
    exit 1
  fi
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/hompoly-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg="$stage/hompoly-$version"
mkdir -p "$pkg/inst" "$pkg/src/mex" "$pkg/src/octave" "$pkg/src/core/include/hompoly" "$pkg/src/core/src"

sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$root/packaging/DESCRIPTION.in" >"$pkg/DESCRIPTION"
cp "$root/COPYING" "$pkg/COPYING"
# The INDEX lists the modules present: category lines stay, function lines
# (indented) only for modules that are in the package.
awk -v present=" ${modules[*]} " '/^ / { if (index(present, " " substr($0, 2) " ") == 0) next } { print }' \
  "$root/packaging/INDEX.in" >"$pkg/INDEX"

cp "$root"/core/include/hompoly/*.hpp "$pkg/src/core/include/hompoly/"
cp "$root"/core/src/*.cpp "$pkg/src/core/src/"
# The oct-files' sources: their entries and host, and the entries' bodies
# and argument handling, which sit with the MEX face's.
cp "$root"/mex/*.hpp "$pkg/src/mex/"
cp "$root"/octave/*.hpp "$root"/octave/*.cpp "$root/octave/exports.map" "$pkg/src/octave/"
cp "$root/packaging/src/Makefile" "$pkg/src/Makefile"
echo "MODULES := ${modules[*]}" >"$pkg/src/modules.mk"
# The toolbox's contents, in a folder named hompoly that PKG_ADD puts on the
# path, since `help hompoly` looks for Contents.m in a path folder of that
# name; and the installation check.
mkdir -p "$pkg/inst/hompoly"
cp "$root/Contents.m" "$pkg/inst/hompoly/"
cp "$root/packaging/PKG_ADD" "$root/packaging/PKG_DEL" "$root/tests/hompoly_test.m" "$pkg/inst/"
for name in "${modules[@]}"; do
  cp "$root/mex/$name.m" "$pkg/inst/"
done

tarball="$out/hompoly-$version.tar.gz"
# Same sources, same bytes: sorted names, fixed owner and times where GNU tar
# allows it, no time stamp in the gzip header.
tar_options=()
if tar --version 2>/dev/null | grep -q "GNU tar"; then
  tar_options=(--sort=name --owner=0 --group=0 --numeric-owner --mtime="$date 00:00Z")
fi
tar -C "$stage" "${tar_options[@]}" -cf - "hompoly-$version" | gzip -n -9 >"$tarball"
echo "$tarball (modules: ${modules[*]})"
