#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The lesson's font as the font system offers it, or not: with Andika there is no line; with
# Andika hidden one line names its package and the font that stands in; with no font at all
# the lesson reads its font from the system's folders and the menu looks as it always does.
# Exits 77 (skipped) without ImageMagick's compare.
#   fonts.sh PROGRAM
set -euo pipefail
program=$1
command -v compare > /dev/null || { echo "no compare: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/no-andika.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/andika/*</glob></rejectfont></selectfont>
</fontconfig>
CONF
cat > "$work/no-fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>$work/cache</cachedir></fontconfig>
CONF

# The menu, whose flags carry the numerals one to ten.
menu() { # NAME [CONFIG]
  printf 'load-wait\nframes 48\nclick intronxt_Btn\nload-wait\nframes 72\nshot %s\n' "$work/$1.png" > "$work/$1.script"
  if [ -n "${2:-}" ]; then
    FONTCONFIG_FILE=$2 "$program" --headless --script "$work/$1.script" 2> "$work/$1.err"
  else
    env -u FONTCONFIG_FILE "$program" --headless --script "$work/$1.script" 2> "$work/$1.err"
  fi
  grep '^koravi-numbers:' "$work/$1.err" > "$work/$1.lines" || true
}
failed=0
expect() { # NAME WHAT PATTERN...: one line, matching every pattern; none when no pattern
  local lines; lines=$(wc -l < "$work/$1.lines")
  local want=$(( $# > 2 ? 1 : 0 ))
  if [ "$lines" -ne "$want" ]; then
    echo "$2: $lines lines on stderr, not $want:"; cat "$work/$1.err"; failed=1; return
  fi
  local name=$1 what=$2; shift 2
  for pattern in "$@"; do
    grep -q -- "$pattern" "$work/$name.lines" || { echo "$what: no '$pattern' in: $(cat "$work/$name.lines")"; failed=1; }
  done
}

menu own
expect own "with the lesson's font"
menu hidden "$work/no-andika.conf"
expect hidden "with the lesson's font hidden" "Andika is missing" "fonts-sil-andika" "texts are set in [A-Za-z]"
menu none "$work/no-fonts.conf"
expect none "with no fonts offered" "read from the system's font folders"
# The same font read another way draws the same menu: numerals, not boxes.
if ! differ=$(compare -metric AE "$work/own.png" "$work/none.png" null: 2>&1) || [ "$differ" != 0 ]; then
  echo "with no fonts offered the menu differs from the usual one in $differ pixels"; failed=1
fi
exit $failed
