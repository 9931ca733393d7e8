#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix and runs the installed program headless through
# the intro, the menu and the lesson of one, and in Italian from its installed catalogue. Then takes its share/koravi-numbers away: the
# program must no longer start, which shows it found its content from the install layout
# and from nothing else (not the build tree it came from).
#   installed.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
program="$prefix/bin/koravi-numbers"
if [ -e "$prefix/bin/modules" ]; then
  echo "the install put a modules folder beside the program; the test would prove nothing" >&2
  exit 1
fi

cmake -DPROGRAM="$program" \
      -DSCRIPT="$source/tests/scripts/installed.script" \
      -DEXPECTED="$source/tests/scripts/installed.expected" \
      -DOUTPUT="$work/run/installed.out" \
      -P "$source/tests/scripts/run_script.cmake"

# The catalogues lie in share/locale, where the installed program finds them too.
spoken=$(echo "lang" | "$program" --lang it --headless --script - 2> "$work/lang.err")
if [[ "$spoken" != *'"lang":"it"'* ]]; then
  echo "the installed program does not speak Italian with --lang it: $spoken" >&2
  cat "$work/lang.err" >&2
  exit 1
fi

mv "$prefix/share/koravi-numbers" "$prefix/share/koravi-numbers.away"
status=0
echo "load-wait" | "$program" --headless --script - > /dev/null 2> "$work/away.err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "cannot start the lesson" "$work/away.err"; then
  echo "without share/koravi-numbers the installed program still started (status $status):" >&2
  cat "$work/away.err" >&2
  exit 1
fi
echo "the installed program found its root in $prefix/share/koravi-numbers"
