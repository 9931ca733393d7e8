#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file says its licence in its first lines (SPDX-License-Identifier): the code,
# build files and scripts, the SVG art, the voices' list and the desktop files. JSON and binary
# files cannot carry one; LICENSE, LICENSE.content and debian/copyright cover them.
#   licence_lines.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard)
else
  mapfile -t files < <(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
missing=()
for f in "${files[@]}"; do
  case "$f" in
    debian/rules) ;;
    debian/* | build/*) continue ;;
    *.h | *.cpp | *.py | *.sh | *.cmake | *.tsv | *.desktop | *.svg | *.xml.in | *.6.in | CMakeLists.txt | */CMakeLists.txt | .ci/run) ;;
    *) continue ;;
  esac
  [ -f "$f" ] || continue
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: ' || missing+=("$f")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "no SPDX-License-Identifier line at the top of:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "${#files[@]} files looked at; every source file names its licence"
