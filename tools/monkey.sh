#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The monkey's long soak under the sanitizer build: builds it, then throws EVENTS random
# events (500 000 unless given) with SEED (1 unless given) at the lesson, printing the
# resident memory every 100 000 events. Exits non-zero at the first breach.
#   tools/monkey.sh [EVENTS] [SEED]
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
cd "$(dirname "$0")/.."
events=${1:-500000}
seed=${2:-1}
dir=build/sanitize
cmake -S . -B "$dir" -G Ninja -DKORAVI_WERROR=ON -DKORAVI_BENCH=OFF -DKORAVI_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$dir" -j 8 --target koravi-monkey
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  "$dir/tests/koravi-monkey" --events "$events" --seed "$seed"
