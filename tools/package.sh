#!/usr/bin/env bash
# Builds the Debian package of the lesson: a release build of the program and its modules,
# packed by CPack into build/package/koravi-numbers_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

dir=build/package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORAVI_TESTS=OFF -DKORAVI_BENCH=OFF > /dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB > /dev/null)
deb=$(ls "$dir"/*.deb)
echo "Built $deb"
echo "Install it with: sudo apt install ./$deb"
