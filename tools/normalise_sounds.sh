#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Brings sound files to the lesson's one loudness, in place: integrated loudness (EBU R128)
# of -20 LUFS for voices and effects and -30 LUFS for music, true peaks at most -1 dBFS,
# mono 44.1 kHz OGG Vorbis. Voices also end in 0.15 s of silence, so a line ending in a hiss
# is not cut at its last sample. A file already at its level (within 0.5 LU, peaks and tail
# in order) is left untouched, so running it again changes nothing.
#
# Usage: tools/normalise_sounds.sh [--kind voice|effect|music] FILE.ogg...
# Without --kind a file's kind follows its folder: .../sounds/ holds effects, .../music/
# music, anything else voices.
# (ffmpeg, sox and vorbis-tools are for authoring only, not the build.)
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail

kind_override=
if [ "${1:-}" = --kind ]; then
  kind_override=${2:?--kind needs voice, effect or music}
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--kind voice|effect|music] FILE.ogg..." >&2; exit 2; }

readonly VOICE_LUFS=-20 MUSIC_LUFS=-30 PEAK_LIMIT=-1.0 PEAK_AIM=-1.5 TAIL=0.15
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "I TP" (LUFS, dBTP) of a file. Loudness is measured over 400 ms blocks, so a shorter
# sound is measured repeated, which keeps its loudness.
measure() {
  local f=$1 d n
  d=$(soxi -D "$f")
  n=$(awk -v d="$d" 'BEGIN { n = d > 0 ? int(1.2 / d) : 0; print n }')
  if [ "$n" -gt 0 ]; then
    sox "$f" "$work/measure.wav" repeat "$n"
    f=$work/measure.wav
  fi
  ffmpeg -nostdin -hide_banner -nostats -i "$f" -af loudnorm=print_format=json -f null - 2>&1 |
    awk -F'"' '/"input_i"/ { i = $4 } /"input_tp"/ { tp = $4 } END { print i, tp }'
}

# Seconds of silence (below -55 dBFS) at the end of a file.
tail_seconds() {
  sox "$1" "$work/trimmed.wav" reverse silence 1 0.005 -55d reverse
  awk -v a="$(soxi -D "$1")" -v b="$(soxi -D "$work/trimmed.wav")" 'BEGIN { print a - b }'
}

for file in "$@"; do
  kind=$kind_override
  if [ -z "$kind" ]; then
    case "$file" in
      */sounds/*) kind=effect ;;
      */music/*) kind=music ;;
      *) kind=voice ;;
    esac
  fi
  case "$kind" in
    voice | effect) target=$VOICE_LUFS ;;
    music) target=$MUSIC_LUFS ;;
    *) echo "$0: unknown kind '$kind'" >&2; exit 2 ;;
  esac

  sox "$file" -e floating-point -b 32 -r 44100 -c 1 "$work/in.wav"
  read -r loudness peak < <(measure "$work/in.wav")
  if [ -z "$loudness" ] || [ -z "$peak" ]; then
    echo "$0: $file: cannot measure its loudness" >&2
    exit 1
  fi
  if [ "$loudness" = -inf ]; then
    echo "$file: silent, left as it is" >&2
    continue
  fi
  tail_ok=1
  if [ "$kind" = voice ]; then
    tail_ok=$(awk -v t="$(tail_seconds "$work/in.wav")" -v want="$TAIL" 'BEGIN { print (t >= want - 0.01) }')
  fi
  channels=$(soxi -c "$file")
  rate=$(soxi -r "$file")
  if [ "$tail_ok" = 1 ] && [ "$channels" = 1 ] && [ "$rate" = 44100 ] && [[ "$file" = *.ogg ]] &&
    awk -v i="$loudness" -v t="$target" -v p="$peak" -v lim="$PEAK_LIMIT" \
      'BEGIN { d = i - t; exit !(d <= 0.5 && d >= -0.5 && p <= lim + 0.05) }'; then
    echo "$file: $kind at $loudness LUFS, unchanged"
    continue
  fi

  # Voices: the line itself, then exactly the tail of silence.
  if [ "$kind" = voice ]; then
    sox "$work/in.wav" "$work/shaped.wav" reverse silence 1 0.005 -55d reverse pad 0 "$TAIL"
  else
    cp "$work/in.wav" "$work/shaped.wav"
  fi

  # A plain gain where the peaks allow it; otherwise a true-peak limiter (at 4x the rate)
  # holds the peaks, and the gain is corrected for what the limiter took away.
  for _ in 1 2 3; do
    read -r loudness peak < <(measure "$work/shaped.wav")
    step=$(awk -v i="$loudness" -v t="$target" 'BEGIN { print t - i }')
    over=$(awk -v p="$peak" -v s="$step" -v aim="$PEAK_AIM" 'BEGIN { print (p + s > aim) }')
    if [ "$over" = 1 ]; then
      limit=$(awk -v aim="$PEAK_AIM" 'BEGIN { print exp(aim / 20 * log(10)) }')
      ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/shaped.wav" -af \
        "volume=${step}dB,aresample=176400,alimiter=limit=${limit}:level=false:attack=1:release=60:latency=true,aresample=44100" \
        -f f32le -c:a pcm_f32le "$work/next.f32"
      sox -t f32 -r 44100 -c 1 "$work/next.f32" "$work/next.wav"
    else
      sox "$work/shaped.wav" "$work/next.wav" gain "$step"
    fi
    mv "$work/next.wav" "$work/shaped.wav"
    awk -v s="$step" 'BEGIN { exit !(s < 0.2 && s > -0.2) }' && [ "$over" = 0 ] && break
  done

  out=${file%.*}.ogg
  sox "$work/shaped.wav" -e signed-integer -b 16 -t wavpcm "$work/encode.wav"
  oggenc -Q -q 3 -o "$work/out.ogg" "$work/encode.wav"
  mv "$work/out.ogg" "$out"
  read -r loudness peak < <(measure "$out")
  echo "$out: $kind at $loudness LUFS, true peak $peak dBTP"
done
