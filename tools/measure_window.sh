#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds in Release and measures the lesson in a real window under Xvfb with openbox, side by
# side with a bare SDL window: launch to intro, RSS, idle CPU, and a frame's CPU with the X
# server's share. Extra arguments go to tools/measure_window.py (--runs N, --idle SECONDS).
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in Xvfb openbox python3; do
  command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 1; }
done
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORAVI_TESTS=OFF -DKORAVI_BENCH=ON > /dev/null
cmake --build "$dir" -j "$(nproc)" --target koravi-numbers koravi_modules koravi_bare_window koravi_window_bench > /dev/null
python3 tools/measure_window.py "$dir" "$@"
