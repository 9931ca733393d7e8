#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's own options: what each prints, where, and with which exit status.
#   command_line.sh PROGRAM VERSION
set -uo pipefail
program=$1 version=$2
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# args | status | stream that must say something (the other stays empty) | text it contains
cases=(
  "--version|0|out|koravi-numbers $version"
  "--help|0|out|--headless --script FILE"
  "-v|0|out|koravi-numbers $version"
  "-h|0|out|--kiosk"
  "--lang it --help|0|out|uso: koravi-numbers [OPZIONE]"
  "--lang=fr -h|0|out|usage: koravi-numbers [OPTION]"
  "--frobnicate|2|err|unknown option '--frobnicate'"
  "--lang|2|err|--lang needs a language"
  "--windowed lesson.kvm|2|err|'lesson.kvm' is not an option"
  "-x|2|err|unknown option '-x'"
  "--help --version|2|err|try koravi-numbers --help"
  "--headless|2|err|try koravi-numbers --help"
  "--headless --script|2|err|try koravi-numbers --help"
  "lesson.kvm|2|err|try koravi-numbers --help"
)

for case in "${cases[@]}"; do
  IFS='|' read -r args want_status stream text <<< "$case"
  # shellcheck disable=SC2086 # the arguments are words on purpose
  "$program" $args > out.txt 2> err.txt
  status=$?
  said=$stream.txt silent=err.txt
  [ "$stream" = err ] && silent=out.txt
  problem=""
  if [ "$status" -ne "$want_status" ]; then
    problem="exit status $status, expected $want_status"
  elif ! grep -qF -- "$text" "$said"; then
    problem="std$stream does not say \"$text\""
  elif [ -s "$silent" ]; then
    problem="it also printed on the other stream"
  elif [ "$stream" = err ] && [ "$(wc -l < err.txt)" -ne 1 ]; then
    problem="the error takes more than one line"
  elif { [ "$args" = --version ] || [ "$args" = -v ]; } && [ "$(wc -l < out.txt)" -ne 1 ]; then
    problem="the version takes more than one line"
  elif [[ "$want_status" = 0 && " $args " =~ \ (--help|-h)\  ]] && { [ "$(wc -l < out.txt)" -gt 24 ] || [ "$(wc -L < out.txt)" -gt 80 ]; }; then
    problem="the help does not fit one 80 x 24 screen"
  fi
  if [ -n "$problem" ]; then
    echo "koravi-numbers $args: $problem" >&2
    sed 's/^/  out: /' out.txt >&2
    sed 's/^/  err: /' err.txt >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
