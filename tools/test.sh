#!/usr/bin/env bash
# Sets up, builds and runs every test: once with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
for config in check sanitize; do
  dir="build/$config"
  flags=(-DKORAVI_WERROR=ON -DKORAVI_BENCH=OFF)
  [ "$config" = sanitize ] && flags+=(-DKORAVI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $config build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" > /dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $config tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
