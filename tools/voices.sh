#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds spoken lines with voice.sh: the named ones, or every one without a name.
# English speaks content/shared/voice/lines.tsv (a file under content/, a tab, the text it
# speaks); another language speaks the translations of po/LANG.po, whose entries with the
# context "voice|ID" are the lines, into content/voice/LANG/ID.ogg. A line the catalogue
# does not translate (no msgstr, or marked fuzzy) is skipped and listed at the end.
# Usage: tools/voices.sh [--lang LANG] [--po FILE] [--into DIR] [--missing] [NAME...]
#   NAME: a line's id (four) or its English file (shared/voice/four.ogg).
#   --into DIR writes below DIR (DIR/shared/voice/four.ogg, DIR/voice/it/four.ogg) and leaves
#     content/ as it is.
#   --po FILE reads that catalogue instead of po/LANG.po.
#   --missing speaks only the lines that have no recording yet.
# Rebuilding a line replaces its recording, also one made by hand: name the lines, or use
# --missing, where some are.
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
missing_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) lang=${2:?--lang needs a language}; shift 2 ;;
    --into) into=${2:?--into needs a folder}; shift 2 ;;
    --po) catalogue=${2:?--po needs a catalogue}; shift 2 ;;
    --missing) missing_only=1; shift ;;
    --) shift; break ;;
    -*) echo "$0: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done

# "file<TAB>text" rows: the English lines, or a catalogue's translations of them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv
if [ "$lang" = en ]; then
  grep -v -e '^#' -e '^$' "$lines" > "$rows"
else
  catalogue=${catalogue:-$top/po/$lang.po}
  [ -f "$catalogue" ] || { echo "$0: no catalogue $catalogue" >&2; exit 1; }
  if ! python3 - "$catalogue" "$lines" "$lang" "$work/stale" > "$rows" 2> "$work/untranslated" <<'EOF'
import ast, sys

catalogue, lines, lang, stale = sys.argv[1:]

def entries(path):
    """The catalogue's entries as (context, msgid, msgstr, fuzzy)."""
    entry, field, fuzzy = {}, None, False
    def done():
        nonlocal entry, field, fuzzy
        if "msgid" in entry:
            yield entry.get("msgctxt"), entry["msgid"], entry.get("msgstr", ""), fuzzy
        entry, field, fuzzy = {}, None, False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line:
                yield from done()
            elif line.startswith("#,"):
                if "msgid" in entry:
                    yield from done()
                fuzzy = "fuzzy" in line
            elif line.startswith("#"):
                if "msgid" in entry:
                    yield from done()
            elif line.startswith('"'):
                entry[field] += ast.literal_eval(line)
            else:
                key, _, value = line.partition(" ")
                if key == "msgctxt" and "msgid" in entry:
                    yield from done()
                field = "msgstr" if key.startswith("msgstr") else key
                entry[field] = entry.get(field, "") + ast.literal_eval(value)
    yield from done()

spoken = {}
for context, msgid, msgstr, fuzzy in entries(catalogue):
    if context and context.startswith("voice|") and msgstr and not fuzzy:
        spoken[context[len("voice|"):]] = msgstr
known = set()
with open(lines, encoding="utf-8") as f:
    for row in f:
        if row.startswith("#") or not row.strip():
            continue
        file, _, english = row.rstrip("\n").partition("\t")
        ident = file.rsplit("/", 1)[-1].removesuffix(".ogg")
        known.add(ident)
        if ident in spoken:
            print(f"voice/{lang}/{ident}.ogg\t{spoken[ident]}")
        else:
            print(f"{ident}\t{english}", file=sys.stderr)
with open(stale, "w", encoding="utf-8") as f:
    for ident in sorted(set(spoken) - known):
        print(ident, file=f)
EOF
  then
    cat "$work/untranslated" >&2
    exit 1
  fi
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
  [ "$missing_only" = 1 ] && [ -f "$into/$file" ] && continue
  echo "$file: $text"
  "$here/voice.sh" --lang "$lang" "$text" "$into/$file"
done < "$rows"

status=0
touch "$work/untranslated"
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
if [ -s "$work/stale" ]; then
  echo "$0: $catalogue speaks lines the lesson no longer has: $(tr '\n' ' ' < "$work/stale")" >&2
fi
if [ ${#wanted[@]} -gt 0 ]; then
  echo "$0: no line in $lines for: ${!wanted[*]}" >&2
  status=1
fi
[ "$found" -gt 0 ] || [ ${#skipped[@]} -gt 0 ] || { echo "$0: no lines to speak" >&2; status=1; }
exit $status
