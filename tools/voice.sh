#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Speaks a line in the lesson's one voice and writes it as a module sound: festival's us-slt
# HTS voice a little slower than its default, brought to the lesson's one loudness with a
# short tail of silence by normalise_sounds.sh.
# Usage: tools/voice.sh "This is three." content/shared/voice/this_is_three.ogg
# (festival, festvox-us-slt-hts, sox, ffmpeg and vorbis-tools are for authoring only, not the build.)
set -euo pipefail
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
[ $# -eq 2 ] || { echo "usage: $0 TEXT OUTPUT.ogg" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$1" > "$work/line.txt"
text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -eval "(Parameter.set 'Duration_Stretch 1.1)" \
  -o "$work/raw.wav" "$work/line.txt"
sox "$work/raw.wav" -r 44100 -c 1 "$work/line.wav"
"$(dirname "$0")/normalise_sounds.sh" --kind voice "$work/line.wav" >/dev/null
mkdir -p "$(dirname "$2")"
mv "$work/line.ogg" "$2"
