#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the lesson in a real window under Xvfb with openbox, out of full screen
# (F11) and resized to several sizes, odd ones included: the stage must sit centred between
# navy bars, scaled whole, at each. Writes SHOTDIR/window-WxH.png (default /tmp/koravi-shots).
#   tools/window_shots.sh [PROGRAM]
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/check/koravi-numbers}
out=${SHOTDIR:-/tmp/koravi-shots}
mkdir -p "$out"
source tools/xvfb.sh
work=$XVFB_WORK
start_xvfb 1920x1080
openbox > /dev/null 2>&1 &
PIDS+=($!)
sleep 0.5
SDL_AUDIODRIVER=dummy "$program" > "$work/log" 2>&1 &
PIDS+=($!)
window=$(timeout 20 xdotool search --sync --name "Koravi Numbers" | head -n 1)
sleep 2
import -window root "$out/window-fullscreen.png"
xdotool key --window "$window" F11
sleep 1
for size in 1280x720 1000x1000 1601x333 777x555 640x481 1919x1079; do
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  sleep 1
  # Something moving after the resize: a pointer move over the stage lights a button.
  xdotool mousemove --window "$window" 40 40 mousemove --window "$window" 10 10
  sleep 0.5
  import -window "$window" "$out/window-$size.png"
done
echo "shots in $out"
