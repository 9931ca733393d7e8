#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on an X server with no window manager, as in a kiosk session: asked for full
# screen, its window must cover the desktop and show the stage out to the screen's corner.
# Exits 77 (skipped) where there is no Xvfb or xdotool.
#   bare_x.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tools/xvfb.sh"
skip_without Xvfb xdotool import
work=$XVFB_WORK
start_xvfb 1600x900
SDL_AUDIODRIVER=dummy "$program" > "$work/out" 2>&1 &
PIDS+=($!)

window=$(timeout 20 xdotool search --sync --name "Koravi Numbers" | head -n 1)
for _ in $(seq 100); do
  geometry=$(xdotool getwindowgeometry "$window" | tr -d '\n')
  [[ "$geometry" == *"Position: 0,0"*"Geometry: 1600x900"* ]] && break
  sleep 0.1
done
if [[ "$geometry" != *"Position: 0,0"*"Geometry: 1600x900"* ]]; then
  echo "the window did not cover the desktop: $geometry"
  exit 1
fi
# The screen's last pixel is the stage's ground, not the bare server's black.
for _ in $(seq 50); do
  corner=$(import -window root -crop 1x1+1599+899 txt:- | tail -n 1)
  [[ "$corner" != *"#000000"* ]] && exit 0
  sleep 0.1
done
echo "the stage does not reach the screen's corner: $corner"
exit 1
