#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long forms of the tests CTest runs briefly (sound_stress, sound_stress_apart,
# window_starts): the sound output hammered from many frames at random moments on SDL's
# dummy audio driver (one device) and its disk driver (long sounds apart), and the
# window started again and again under Xvfb until the menu shows. Either fails on the first
# freeze, saying where. Builds the programs in the build directory first.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat << 'USAGE'
usage: tools/sound_soak.sh [--seconds S] [--seeds N] [--starts N] [--build DIR]
  --seconds S   each stress run lasts S seconds (default 60)
  --seeds N     stress runs, seeded 1 to N (default 3)
  --starts N    window starts to the menu (default 100; 0 skips them; needs Xvfb,
                xdotool and ImageMagick)
  --build DIR   the build directory (default build/check, configured if missing)
USAGE
}

seconds=60 seeds=3 starts=100 dir=build/check
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --starts) starts=$2; shift 2 ;;
    --build) dir=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done

[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja > /dev/null
cmake --build "$dir" -j 2 --target koravi-sound-stress koravi-numbers koravi_modules > /dev/null

for ((seed = 1; seed <= seeds; seed++)); do
  echo "stress, seed $seed, $seconds s:"
  SDL_AUDIODRIVER=dummy "$dir/tests/koravi-sound-stress" --seconds "$seconds" --seed "$seed"
  echo "stress, long sounds on a device of their own, seed $seed, $seconds s:"
  SDL_DISKAUDIOFILE=/dev/null "$dir/tests/koravi-sound-stress" --seconds "$seconds" --seed "$seed" --driver disk
done
if [ "$starts" -gt 0 ]; then
  echo "window starts:"
  status=0
  bash tests/scripts/window_starts.sh "$dir/koravi-numbers" "$starts" || status=$?
  [ "$status" -eq 77 ] && echo "(skipped)" && status=0
  exit "$status"
fi
