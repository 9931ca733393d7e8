#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Koravi Numbers needs to build, test and package, from Debian's packages.
# Does nothing when everything is already there.
# What the build needs has one home, the Build-Depends of debian/control, which the package
# build uses too; the tools below it are what the tests and the package checks use besides.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  echo "usage: $0 [--authoring]"
  echo "Installs the packages the build (debian/control's Build-Depends) and the tests need;"
  echo "with --authoring also the tools that make the content's voices and sounds."
  exit 0
fi
authoring=0
[ "${1:-}" = --authoring ] && authoring=1

# The package names of Build-Depends, without versions, architectures or build profiles.
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[^[:space:]]/ { on = 0 }
       on { print }' "$here/../debian/control" |
    tr ',' '\n' | sed -e 's/[[(<].*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e 's/^debhelper-compat$/debhelper/' |
    grep -v '^$'
}

mapfile -t packages < <(build_depends)
packages+=(
  g++
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-sil-andika                       # the lesson's font, asked for by name at run time
  xvfb xdotool imagemagick openbox       # the real window under Xvfb; those tests skip without them
  dpkg-dev lintian                       # the package's build and its check
  desktop-file-utils appstream man-db    # validators of the desktop files and the manual page
  shellcheck                             # the scripts' check
)
if [ "$authoring" = 1 ]; then
  packages+=(
    festival festvox-us-slt-hts          # tools/voice.sh: the English voice
    festvox-italp16k                     # and the Italian one
    sox ffmpeg vorbis-tools python3      # normalise_sounds.sh, menu_music.sh, voices.sh
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (an update running in the background, say) may hold the lock: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
