#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the counting stories and the review at rest through the headless driver and lays
# them out as one picture, docs/story-slides.png. Slide 16 is shown with its six counted.
# Usage: tools/contact_sheet.sh [BUILD_DIR]   (default build/check; ImageMagick's montage)
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/check}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
slides=(2 3 4 5 6 16 17 18 19 20 26)
for k in "${slides[@]}"; do
  {
    echo "click intronxt_Btn"
    for _ in $(seq "$k"); do echo "click nxt_Btn"; done
    echo "load-wait"
    echo "seconds 25"
    if [ "$k" = 16 ]; then
      for t in 1 2 3 4 5 6; do echo "click my_lodar_16/module/count_board/thing$t"; done
      echo "seconds 2"
    fi
    echo "shot $work/slide_$k.png"
  } > "$work/slide_$k.script"
  "$build/koravi-numbers" --headless --script "$work/slide_$k.script"
done
pictures=()
for k in "${slides[@]}"; do pictures+=(-label "Slide $k" "$work/slide_$k.png"); done
montage "${pictures[@]}" -tile 4x -geometry 480x270+8+8 -pointsize 20 -background '#FFF8E7' "$root/docs/story-slides.png"
echo "wrote $root/docs/story-slides.png"
