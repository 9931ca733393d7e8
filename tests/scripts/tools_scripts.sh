#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every script in tools/ answers --help (status 0, a few lines, nothing changed in the work
# tree), and shellcheck finds nothing at warning level in the project's shell scripts (that
# part is skipped without shellcheck, Debian's package of that name).
#   tools_scripts.sh SOURCE_DIR
set -uo pipefail
source=$1
cd "$source" || exit 1
problems=()
before=$(git status --porcelain 2> /dev/null)
for script in tools/*.sh tools/*.py; do
  case "$script" in
    *.py) out=$(timeout 20 python3 "$script" --help < /dev/null 2>&1) ;;
    *) out=$(timeout 20 bash "$script" --help < /dev/null 2>&1) ;;
  esac
  status=$?
  [ $status -eq 0 ] || problems+=("$script --help exits $status: $(head -n 2 <<< "$out")")
  [ -n "$out" ] || problems+=("$script --help prints nothing")
done
after=$(git status --porcelain 2> /dev/null)
[ "$before" = "$after" ] || problems+=("a --help changed the work tree")
if command -v shellcheck > /dev/null; then
  mapfile -t scripts < <(ls tools/*.sh tests/scripts/*.sh tests/install/*.sh .ci/run)
  out=$(shellcheck -S warning "${scripts[@]}" 2>&1) || problems+=("shellcheck: $out")
else
  echo "shellcheck is not installed: its part is skipped"
fi
if [ ${#problems[@]} -gt 0 ]; then
  printf '%s\n' "${problems[@]}"
  exit 1
fi
echo "every script answers --help; shellcheck is content"
