#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release and runs them; prints the median of each.
# Extra arguments go to the benchmark binary, e.g. --benchmark_filter=FullFrame.
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORAVI_TESTS=OFF -DKORAVI_BENCH=ON > /dev/null
cmake --build "$dir" -j "$(nproc)" --target koravi_bench
"$dir/bench/koravi_bench" "$@"
