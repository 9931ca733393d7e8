#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Speaks a line in the lesson's voice for a language and writes it as a module sound, brought
# to the lesson's one loudness with a short tail of silence by normalise_sounds.sh:
#   en  festival's us-slt HTS voice, a little slower than its default (the default language)
#   it  festival's Italian female diphone voice (festvox-italp16k), a little slower than its
#       default, so that a child can follow it; tools/voice_it.scm corrects its stress of a
#       few words
# Write numbers as words ("tre", not "3"): the words are what a child should hear.
# Usage: tools/voice.sh [--lang LANG] "This is three." content/shared/voice/this_is_three.ogg
#        tools/voice.sh --lang it "Questo è il tre." content/voice/it/this_is_three.ogg
# (festival, its voices, sox, ffmpeg and vorbis-tools are for authoring only, not the build.)
set -euo pipefail
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
lang=en
if [ "${1:-}" = --lang ]; then
  lang=${2:?--lang needs a language}
  shift 2
fi
[ $# -eq 2 ] || { echo "usage: $0 [--lang LANG] TEXT OUTPUT.ogg" >&2; exit 2; }

# Each language: festival's voice, its pace (1 is the voice's own) and the encoding the
# voice reads its text in.
case "$lang" in
  en) voice=voice_cmu_us_slt_arctic_hts stretch=1.1 encoding=UTF-8 ;;
  it) voice=voice_lp_diphone stretch=1.15 encoding=ISO-8859-1 ;;
  *) echo "$0: no festival voice for the language '$lang' (en, it); record it by hand" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! printf '%s\n' "$1" | iconv -f UTF-8 -t "$encoding" > "$work/line.txt"; then
  echo "$0: the line \"$1\" has letters the $lang voice cannot read" >&2
  exit 1
fi
# Words the voice says wrongly, put right in its lexicon (tools/voice_LANG.scm).
words=()
lexicon=$(dirname "$0")/voice_$lang.scm
[ -f "$lexicon" ] && words=(-eval "$lexicon")
text2wave -eval "($voice)" "${words[@]}" -eval "(Parameter.set 'Duration_Stretch $stretch)" \
  -o "$work/raw.wav" "$work/line.txt" || true
if [ ! -s "$work/raw.wav" ]; then
  echo "$0: festival's $voice spoke nothing (is its package installed? see tools/setup.sh)" >&2
  exit 1
fi
# Headroom first, so that the resampling never clips a peak; normalising sets the level.
sox "$work/raw.wav" -e floating-point -b 32 "$work/line.wav" gain -6 rate 44100 channels 1
"$(dirname "$0")/normalise_sounds.sh" --kind voice "$work/line.wav" >/dev/null
# The text it was spoken from, so that voices.sh can tell a recording whose line has changed
# (and one made by hand, which has none).
vorbiscomment -w -t "SPOKEN=$1" -t "VOICE=festival $voice" "$work/line.ogg"
mkdir -p "$(dirname "$2")"
mv "$work/line.ogg" "$2"
