#!/usr/bin/env bash
# Builds the Debian packages (dpkg-buildpackage -us -uc -b) from a clean copy of the source
# tree and lists what each holds. Usage: scripts/package.sh [output folder]
# (default build/packages). The copy leaves the tree itself untouched; ccache is used when
# installed, so a second run is quick.
set -euo pipefail

cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/packages}")
src="$out/src"

mkdir -p "$out"
rm -rf "$src"
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mkdir -p "$src"
# Tracked and new files as they are now, without ignored ones (no build trees).
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"

if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
fi
export DEB_BUILD_OPTIONS="nocheck parallel=${PACKAGE_JOBS:-2} ${DEB_BUILD_OPTIONS:-}"

(cd "$src" && dpkg-buildpackage -us -uc -b)
rm -rf "$src"

for deb in "$out"/*.deb; do
    echo "== $(basename "$deb")"
    dpkg-deb --contents "$deb" | awk '{ print $6 ($7 ? " " $7 " " $8 : "") }' | grep -v '/$'
done
