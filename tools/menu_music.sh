#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the menu's music loop with sox: four bars in C major at 96 beats a minute (C, A minor,
# F, G), a soft plucked melody over a round bass in a small room, exactly 10 s long. Every note has died away
# before the end, so the loop can start again at once, or a moment late, without a seam.
# The menu's timeline starts it again every 240 frames (10 s at 24 frames a second).
# Usage: tools/menu_music.sh content/modules/Koravi_manuBG/music/menu_loop.ogg
# (sox, ffmpeg and vorbis-tools are for authoring only, not the build.)
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUTPUT.ogg" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

beat=0.625
n=0
# note BEAT PITCH LENGTH VOICE: one note, starting on a beat counted from 0.
note() {
  local start length=$3 file
  start=$(awk -v b="$1" -v s="$beat" 'BEGIN { print b * s }')
  file=$work/note$((n++)).wav
  case "$4" in
    # A marimba-like pluck: a bright attack that fades fast, with a soft octave above.
    pluck) sox -n -r 44100 -c 1 -b 32 -e floating-point "$file" \
             synth "$length" pluck "$2" fade q 0.004 "$length" "$(awk -v l="$length" 'BEGIN { print l * 0.8 }')" \
             lowpass 2400 gain -3 pad "$start" ;;
    # A round bass: a sine with a gentle start and a long fade.
    bass) sox -n -r 44100 -c 1 -b 32 -e floating-point "$file" \
            synth "$length" sine "$2" fade h 0.02 "$length" "$(awk -v l="$length" 'BEGIN { print l * 0.85 }')" \
            gain -4 pad "$start" ;;
  esac
}

# Melody, one bar a line (beats 0-15); the last beat rests, so the loop breathes.
note 0 E5 0.9 pluck;  note 1 G5 0.9 pluck;  note 2 C6 0.9 pluck;  note 3 G5 0.9 pluck
note 4 C6 0.9 pluck;  note 5 B5 0.9 pluck;  note 6 A5 0.9 pluck;  note 7 E5 0.9 pluck
note 8 F5 0.9 pluck;  note 9 A5 0.9 pluck;  note 10 C6 0.9 pluck; note 10.5 A5 0.6 pluck; note 11 F5 0.9 pluck
note 12 D5 0.9 pluck; note 13 G5 0.9 pluck; note 14 B5 0.8 pluck
# Harmony under the first beat of each bar.
note 0 C5 1.0 pluck;  note 4 A4 1.0 pluck;  note 8 A4 1.0 pluck;  note 12 B4 1.0 pluck
# Bass on beats 1 and 3, the last bar on its first beat only.
note 0 C3 1.1 bass;   note 2 G2 1.1 bass
note 4 A2 1.1 bass;   note 6 E2 1.1 bass
note 8 F2 1.1 bass;   note 10 C3 1.1 bass
note 12 G2 1.5 bass

# Exactly 10 s: the notes end before that, the rest is the breath before the loop.
sox -n -r 44100 -c 1 -b 32 -e floating-point "$work/bed.wav" synth 10 sine 1 vol 0
sox -m "$work/bed.wav" "$work"/note*.wav "$work/loop.wav" reverb 20 50 40 trim 0 441000s
"$(dirname "$0")/normalise_sounds.sh" --kind music "$work/loop.wav" >/dev/null
mkdir -p "$(dirname "$1")"
mv "$work/loop.ogg" "$1"
