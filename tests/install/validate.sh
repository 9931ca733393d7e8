#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one validator on one of the desktop files; any word from it, even a hint, fails.
# Exits 77 (skipped) when the validator is not installed.
#   validate.sh desktop FILE | metainfo FILE VERSION | manpage FILE
set -uo pipefail
kind=$1 file=$2

need() {
  command -v "$1" > /dev/null || { echo "$1 is not installed (Debian package $2): skipped"; exit 77; }
}

case $kind in
  desktop)
    need desktop-file-validate desktop-file-utils
    said=$(desktop-file-validate "$file" 2>&1)
    status=$?
    ;;
  metainfo)
    need appstreamcli appstream
    said=$(appstreamcli validate --no-net --no-color "$file" 2>&1)
    status=$?
    # Success alone is printed even when all is well.
    said=$(grep -v '^✔ Validation was successful\.$' <<< "$said" | grep -v '^$')
    # The newest release must be the version being built.
    newest=$(grep -o '<release version="[^"]*"' "$file" | head -n 1 | cut -d '"' -f 2)
    if [ "$newest" != "$3" ]; then
      said+=$'\n'"the newest release is '$newest', but the program is $3"
    fi
    ;;
  manpage)
    need man man-db
    said=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > /dev/null)
    status=$?
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac

if [ "$status" -ne 0 ] || [ -n "$said" ]; then
  echo "$file (status $status):"
  echo "$said"
  exit 1
fi
echo "$file: no warnings"
