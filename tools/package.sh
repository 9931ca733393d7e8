#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the lesson from debian/: dpkg-buildpackage (debhelper's CMake
# build with Debian's flags and hardening) on a copy of the sources, so the work tree stays
# clean. The package lands in OUTPUT_DIR (default build/package).
#   tools/package.sh [--no-setup] [OUTPUT_DIR]
# Build settings go in KORAVI_PACKAGE_OPTIONS, e.g.
#   KORAVI_PACKAGE_OPTIONS="-DKORAVI_HOMEPAGE=https://… -DKORAVI_SCREENSHOTS_URL=https://…"
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  --no-setup) shift ;;
  *) bash tools/setup.sh ;;
esac
out=${1:-build/package}
rm -rf "$out"
mkdir -p "$out/source"
out=$(cd "$out" && pwd)
# The sources as they stand, without build trees and git's own files.
tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$out/source"
if ! (cd "$out/source" && dpkg-buildpackage -us -uc -b -j"$(nproc)") > "$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "The package did not build; all of its log: $out/build.log" >&2
  exit 1
fi
deb=$(ls "$out"/koravi-numbers_*.deb)
echo "Built $deb"
echo "Install it with: sudo apt install $deb"
