#!/usr/bin/env bash
# Sets up, builds and starts the lesson.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORAVI_TESTS=OFF -DKORAVI_BENCH=OFF > /dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/koravi-numbers "$@"
