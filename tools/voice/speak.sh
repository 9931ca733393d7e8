#!/usr/bin/env bash
# Speaks the lesson's lines in its one voice and writes each as OGG Vorbis, mono, 44.1 kHz,
# peaking at -1 dBFS. Lines come as "name<TAB>text", one a line; run it again whenever the
# wording changes and commit the OGG files it writes.
#   bash tools/voice/speak.sh content/<module>/voice.tsv content/<module>/sounds
set -euo pipefail
lines=${1:?lines file}
out=${2:?output folder}

need=()
command -v festival >/dev/null || need+=(festival)
[ -d /usr/share/festival/voices/us/cmu_us_slt_arctic_hts ] || need+=(festvox-us-slt-hts)
command -v sox >/dev/null || need+=(sox)
command -v oggenc >/dev/null || need+=(vorbis-tools)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while IFS=$'\t' read -r name text; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  # The voice a little slower than its default: young listeners.
  printf '%s' "$text" > "$work/line.txt"
  festival --batch "(voice_cmu_us_slt_arctic_hts)" "(Parameter.set 'Duration_Stretch 1.15)" \
    "(utt.save.wave (utt.synth (Utterance Text \"$(sed 's/["\\]/\\&/g' "$work/line.txt")\")) \"$work/raw.wav\" 'riff)"
  sox "$work/raw.wav" -r 44100 -c 1 "$work/norm.wav" norm -1 pad 0.05 0.1
  oggenc -Q -q 4 -o "$out/$name.ogg" "$work/norm.wav"
  echo "$out/$name.ogg: $text"
done < "$lines"
