# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by scripts that run the program on an X server of their own: start_xvfb WxH starts
# Xvfb on a free display, exports DISPLAY, and leaves its pid in PIDS with the others the
# script starts; everything in PIDS is stopped, newest first, when the script ends.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  sed -n '3,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
  echo "It is sourced, not run: source tools/xvfb.sh; start_xvfb 1920x1080"
  exit 0
fi
PIDS=()
XVFB_WORK=$(mktemp -d)
stop_started() {
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2> /dev/null || true; done
  rm -rf "$XVFB_WORK"
}
trap stop_started EXIT

# A test that needs an X server ends as skipped (status 77) unless every tool named is there.
skip_without() {
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "no $tool: skipped"; exit 77; }
  done
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" 3> "$XVFB_WORK/display" 2> /dev/null &
  PIDS+=($!)
  for _ in $(seq 50); do [ -s "$XVFB_WORK/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n 1 "$XVFB_WORK/display")"
  export DISPLAY
}
