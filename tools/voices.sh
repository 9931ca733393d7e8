#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds spoken lines with voice.sh: the named ones, or every one without a name.
# English speaks content/shared/voice/lines.tsv (a file under content/, a tab, the text it
# speaks); another language speaks the translations of po/LANG.po, whose entries with the
# context "voice|ID" are the lines, into content/voice/LANG/ID.ogg. A line the catalogue
# does not translate (no msgstr, or marked fuzzy) is skipped and listed at the end.
# Usage: tools/voices.sh [--lang LANG] [--po FILE] [--into DIR] [--changed] [NAME...]
#   NAME: a line's id (four) or its English file (shared/voice/four.ogg).
#   --into DIR writes below DIR (DIR/shared/voice/four.ogg, DIR/voice/it/four.ogg) and leaves
#     content/ as it is.
#   --po FILE reads that catalogue instead of po/LANG.po.
#   --changed speaks only the lines with no recording yet, or whose recording was spoken
#     from another text than the line's now; recordings made by hand are left alone.
# Rebuilding a line replaces its recording, also one made by hand: name the lines, or use
# --changed, where some are. tools/voice_lines.py check LANG lists what --changed would do.
# (Authoring only, like voice.sh: the build never runs it.)
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
content=$top/content
lines=$content/shared/voice/lines.tsv
into=$content
lang=en
catalogue=
changed_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) lang=${2:?--lang needs a language}; shift 2 ;;
    --into) into=${2:?--into needs a folder}; shift 2 ;;
    --po) catalogue=${2:?--po needs a catalogue}; shift 2 ;;
    --changed) changed_only=1; shift ;;
    --) shift; break ;;
    -*) echo "$0: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done

# "file<TAB>text" rows: the English lines, or a catalogue's translations of them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv
touch "$work/untranslated" "$work/gone"
if [ "$lang" = en ]; then
  grep -v -e '^#' -e '^$' "$lines" > "$rows"
else
  catalogue=${catalogue:-$top/po/$lang.po}
  python3 "$here/voice_lines.py" lines "$lang" --po "$catalogue" \
    --untranslated "$work/untranslated" --gone "$work/gone" > "$rows"
fi

declare -A wanted=()
for name in "$@"; do wanted[$name]=1; done
found=0
while IFS=$'\t' read -r file text; do
  bare=$(basename "$file" .ogg)
  english=shared/voice/$bare.ogg
  if [ $# -gt 0 ] && [ -z "${wanted[$bare]:-}" ] && [ -z "${wanted[$english]:-}" ]; then
    continue
  fi
  unset "wanted[$bare]" "wanted[$english]"
  found=$((found + 1))
  if [ "$changed_only" = 1 ] && [ -f "$into/$file" ]; then
    made_from=$(python3 "$here/voice_lines.py" spoken "$into/$file")
    # Made by hand (no text of its own), or spoken from this very text: left as it is.
    if [ -z "$made_from" ] || [ "$made_from" = "$text" ]; then
      continue
    fi
  fi
  echo "$file: $text"
  pace=()
  # A number lesson's dots appear one every 10 frames at 24 a second, the first 22 frames
  # after its counting line starts: each counted word comes just after its dot.
  case "$bare" in count_*) pace=(--paced 1.15 0.417) ;; esac
  "$here/voice.sh" --lang "$lang" "${pace[@]}" "$text" "$into/$file"
done < "$rows"

status=0
skipped=()
while IFS=$'\t' read -r bare english; do
  if [ $# -eq 0 ] || [ -n "${wanted[$bare]:-}" ] || [ -n "${wanted[shared/voice/$bare.ogg]:-}" ]; then
    skipped+=("$bare: $english")
    unset "wanted[$bare]" "wanted[shared/voice/$bare.ogg]"
  fi
done < "$work/untranslated"
if [ ${#skipped[@]} -gt 0 ]; then
  echo "$0: skipped ${#skipped[@]}, with no translation in $catalogue (the English plays):" >&2
  printf '  %s\n' "${skipped[@]}" >&2
fi
if [ -s "$work/gone" ]; then
  echo "$0: $catalogue speaks lines the lesson no longer has: $(tr '\n' ' ' < "$work/gone")" >&2
fi
if [ ${#wanted[@]} -gt 0 ]; then
  echo "$0: no line in $lines for: ${!wanted[*]}" >&2
  status=1
fi
[ "$found" -gt 0 ] || [ ${#skipped[@]} -gt 0 ] || { echo "$0: no lines to speak" >&2; status=1; }
exit $status
