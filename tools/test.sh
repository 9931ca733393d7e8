#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: once with warnings as errors, built with the flags the
# Debian package is built with (so a warning that only those flags bring fails here too), and
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
bash tools/setup.sh

jobs=$(nproc)
for config in check sanitize; do
  dir="build/$config"
  flags=(-DKORAVI_WERROR=ON -DKORAVI_BENCH=OFF)
  if [ "$config" = sanitize ]; then
    flags+=(-DKORAVI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    env=()
  else
    # The package's own flags: dpkg-buildflags with every hardening feature, as debian/rules asks.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    flags+=(-DCMAKE_BUILD_TYPE=None)
    env=(CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
         LDFLAGS="$(dpkg-buildflags --get LDFLAGS)")
  fi
  echo "== $config build"
  env "${env[@]}" cmake -S . -B "$dir" -G Ninja "${flags[@]}" > /dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $config tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
