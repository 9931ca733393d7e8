#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds spoken lines from content/shared/voice/lines.tsv (a file under content/, a tab,
# the text it speaks) with voice.sh: the named ones, or every one without a name.
# Usage: tools/voices.sh [--into DIR] [NAME...]
#   NAME: a line's file (shared/voice/four.ogg) or its bare name (four).
#   --into DIR writes DIR/shared/voice/four.ogg and so on, leaving content/ as it is.
# (Authoring only, like voice.sh: the build never runs it.)
[[ "${1:-}" == -h || "${1:-}" == --help ]] && { sed -n '2,/^[^#]/{/^# SPDX/d;/^#/s/^# \{0,1\}//p}' "$0"; exit 0; }
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
content=$(cd "$here/.." && pwd)/content
lines=$content/shared/voice/lines.tsv
into=$content
if [ "${1:-}" = --into ]; then
  into=${2:?--into needs a folder}
  shift 2
fi

declare -A wanted=()
for name in "$@"; do wanted[$name]=1; done
found=0
while IFS=$'\t' read -r file text; do
  case "$file" in '' | '#'*) continue ;; esac
  bare=$(basename "$file" .ogg)
  if [ $# -gt 0 ] && [ -z "${wanted[$file]:-}" ] && [ -z "${wanted[$bare]:-}" ]; then
    continue
  fi
  unset "wanted[$file]" "wanted[$bare]"
  found=$((found + 1))
  echo "$file: $text"
  "$here/voice.sh" "$text" "$into/$file"
done < "$lines"

if [ ${#wanted[@]} -gt 0 ]; then
  echo "$0: no line in $lines for: ${!wanted[*]}" >&2
  exit 1
fi
[ "$found" -gt 0 ] || { echo "$0: no lines in $lines" >&2; exit 1; }
