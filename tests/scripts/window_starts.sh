#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started again and again in a real window on an X server of its own, with SDL's
# dummy audio driver: every start must show the intro and reach the menu when the intro's
# next button is clicked, and the last one must end by Ctrl+Shift+Q. A start that hangs
# (the sound output once froze the event loop now and then while the intro's first sounds
# started) fails the run.
# Exits 77 (skipped) where there is no Xvfb, xdotool or ImageMagick.
#   window_starts.sh PROGRAM [STARTS]
set -euo pipefail
program=$1
starts=${2:-10}
source "$(dirname "$0")/../../tools/xvfb.sh"
skip_without Xvfb xdotool import
work=$XVFB_WORK
start_xvfb 1600x900

# On a 1600 x 900 screen the stage is scaled by 5/6: the intro's next button is at the
# bottom right, and the menu's sun is where the intro shows only sky.
next_x=1530 next_y=830
sun=1333x290 sun_colour="srgb(244,211,94)"

pixel() { import -window root -crop "1x1+${1%x*}+${1#*x}" txt:- 2> /dev/null | tail -n 1; }

for ((run = 1; run <= starts; run++)); do
  SDL_AUDIODRIVER=dummy KORAVI_REPORT_SHOWN=1 "$program" > "$work/out" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  # Shown, and full screen: only then is the button where it is looked for.
  shown=""
  for _ in $(seq 100); do
    if grep -q "module shown" "$work/out"; then
      window=$(xdotool search --name "Koravi Numbers" 2> /dev/null | head -n 1 || true)
      geometry=$([ -n "$window" ] && xdotool getwindowgeometry "$window" 2> /dev/null | tr -d '\n' || true)
      [[ "$geometry" == *"Position: 0,0"*"Geometry: 1600x900"* ]] && { shown=yes; break; }
    fi
    sleep 0.1
  done
  # One click: a second one would find the menu's own next button there. It comes at a
  # different moment each start, up to the end of the intro's greeting, so that the change
  # of position meets the intro's sounds starting, playing and ending.
  menu=""
  if [ -n "$shown" ]; then
    tenths=$(( (run * 17) % 45 ))
    sleep "$((tenths / 10)).$((tenths % 10))"
    xdotool mousemove "$next_x" "$next_y" click 1
    for _ in $(seq 50); do
      [[ "$(pixel "$sun")" == *"$sun_colour"* ]] && { menu=yes; break; }
      sleep 0.1
    done
  fi
  if [ -z "$menu" ]; then
    import -window root "${SHOT:-/dev/null}" 2> /dev/null || true
    echo "start $run of $starts: $([ -n "$shown" ] && echo "the menu never came" || echo "the intro never showed")"
    if [ -d "/proc/$pid" ]; then
      echo "its threads:"
      for task in /proc/$pid/task/*; do echo "  $(cat "$task/comm"): $(cat "$task/wchan" 2> /dev/null)"; done
    fi
    sed 's/^/  | /' "$work/out"
    exit 1
  fi
  if ((run < starts)); then
    kill "$pid"
    wait "$pid" 2> /dev/null || true
    continue
  fi
  # The last start ends by the grown-ups' key, as typed through the input method the
  # window opens with (its compose table is an empty one).
  xdotool key ctrl+shift+q
  for _ in $(seq 50); do
    [[ "$(ps -o stat= -p "$pid" 2> /dev/null || true)" == Z* || ! -d "/proc/$pid" ]] && break
    sleep 0.1
  done
  if [[ -d "/proc/$pid" && "$(ps -o stat= -p "$pid" 2> /dev/null || true)" != Z* ]]; then
    echo "start $run of $starts: Ctrl+Shift+Q did not end the lesson"
    sed 's/^/  | /' "$work/out"
    exit 1
  fi
  wait "$pid" 2> /dev/null || true
done
echo "$starts starts, the menu every time, and the quit key ended the last"
