#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Speaks a line in the lesson's voice for a language and writes it as a module sound, brought
# to the lesson's one loudness with a short tail of silence by normalise_sounds.sh:
#   en  festival's us-slt HTS voice, a little slower than its default (the default language)
#   it  festival's Italian female diphone voice (festvox-italp16k), a little slower than its
#       default, so that a child can follow it; tools/voice_it.scm corrects its stress of a
#       few words
# Write numbers as words ("tre", not "3"): the words are what a child should hear.
# Usage: tools/voice.sh [--lang LANG] [--paced LEAD STEP] "This is three." OUTPUT.ogg
#        tools/voice.sh --lang it "Questo è il tre." content/voice/it/this_is_three.ogg
#   --paced LEAD STEP: a counting line ("Contiamo: uno, due, tre."): the words after the
#   colon are spoken one by one, the first LEAD seconds in and one every STEP seconds, so
#   that each falls on the dot that appears with it whatever the language's pace.
# (festival, its voices, sox, ffmpeg and vorbis-tools are for authoring only, not the build.)
set -euo pipefail
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
lang=en
if [ "${1:-}" = --lang ]; then
  lang=${2:?--lang needs a language}
  shift 2
fi
lead='' step=''
if [ "${1:-}" = --paced ]; then
  lead=${2:?--paced needs LEAD and STEP} step=${3:?--paced needs LEAD and STEP}
  shift 3
fi
[ $# -eq 2 ] || { echo "usage: $0 [--lang LANG] [--paced LEAD STEP] TEXT OUTPUT.ogg" >&2; exit 2; }

# Each language: festival's voice, its pace (1 is the voice's own) and the encoding the
# voice reads its text in.
case "$lang" in
  en) voice=voice_cmu_us_slt_arctic_hts stretch=1.1 encoding=UTF-8 ;;
  it) voice=voice_lp_diphone stretch=1.15 encoding=ISO-8859-1 ;;
  *) echo "$0: no festival voice for the language '$lang' (en, it); record it by hand" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Words the voice says wrongly, put right in its lexicon (tools/voice_LANG.scm).
words=()
lexicon=$(dirname "$0")/voice_$lang.scm
[ -f "$lexicon" ] && words=(-eval "$lexicon")

# speak TEXT OUT.wav [STRETCH]: the voice's reading, at 44.1 kHz with headroom, so that the
# resampling never clips a peak (normalising sets the level).
speak() {
  if ! printf '%s\n' "$1" | iconv -f UTF-8 -t "$encoding" > "$work/text.txt"; then
    echo "$0: the line \"$1\" has letters the $lang voice cannot read" >&2
    exit 1
  fi
  rm -f "$work/raw.wav"
  text2wave -eval "($voice)" "${words[@]}" -eval "(Parameter.set 'Duration_Stretch ${3:-$stretch})" \
    -o "$work/raw.wav" "$work/text.txt" || true
  if [ ! -s "$work/raw.wav" ]; then
    echo "$0: festival's $voice spoke nothing (is its package installed? see tools/setup.sh)" >&2
    exit 1
  fi
  sox "$work/raw.wav" -e floating-point -b 32 "$2" gain -6 rate 44100 channels 1
}

# fit IN.wav OUT.wav SECONDS AT: the sound without its silences, sped up if it is longer
# than SECONDS, starting AT seconds in.
fit() {
  sox "$1" "$work/trim.wav" silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse
  local factor
  factor=$(python3 -c "import sys; print(max(1.0, float(sys.argv[1]) / float(sys.argv[2])))" \
    "$(soxi -D "$work/trim.wav")" "$3")
  # Short fades: a cut made where the silence ends would click.
  sox "$work/trim.wav" "$2" tempo -s "$factor" fade q 0.008 -0 0.03 pad "$4"
}

if [ -z "$lead" ]; then
  speak "$1" "$work/line.wav"
else
  case "$1" in
    *:*) ;;
    *) echo "$0: a paced line is its lead, a colon, then its words between commas" >&2; exit 2 ;;
  esac
  # Single words at the voice's own pace: a counted word has only a step to itself.
  speak "${1%%:*}:" "$work/lead.wav"
  fit "$work/lead.wav" "$work/part0.wav" "$(python3 -c "import sys; print(float(sys.argv[1]) - 0.1)" "$lead")" 0
  parts=("$work/part0.wav")
  k=0
  IFS=',' read -r -a counted <<< "${1#*:}"
  for word in "${counted[@]}"; do
    word=$(printf '%s' "$word" | sed 's/^ *//; s/[ .!]*$//')
    [ -n "$word" ] || continue
    k=$((k + 1))
    speak "$word" "$work/word.wav" 1.0
    at=$(python3 -c "import sys; print(float(sys.argv[1]) + float(sys.argv[2]) * (int(sys.argv[3]) - 1))" "$lead" "$step" "$k")
    fit "$work/word.wav" "$work/part$k.wav" "$(python3 -c "import sys; print(float(sys.argv[1]) - 0.03)" "$step")" "$at"
    parts+=("$work/part$k.wav")
  done
  [ "$k" -gt 0 ] || { echo "$0: a paced line needs words after its colon" >&2; exit 2; }
  sox -m "${parts[@]}" "$work/line.wav"
fi
"$(dirname "$0")/normalise_sounds.sh" --kind voice "$work/line.wav" >/dev/null
# The text it was spoken from, so that voices.sh can tell a recording whose line has changed
# (and one made by hand, which has none).
vorbiscomment -w -t "SPOKEN=$1" -t "VOICE=festival $voice" "$work/line.ogg"
mkdir -p "$(dirname "$2")"
mv "$work/line.ogg" "$2"
