#!/usr/bin/env bash
# Installs what Koravi Numbers needs to build and run, from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libcairo2-dev libpango1.0-dev libfontconfig-dev librsvg2-dev nlohmann-json3-dev
  libzip-dev libminizip-dev libvorbis-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-sil-andika
  xvfb xdotool imagemagick # the full-screen test on a bare X server; it is skipped without them
  librsvg2-bin dpkg-dev                  # icons drawn at build time; the package's dependencies
  desktop-file-utils appstream man-db    # validators of the desktop files and the manual page
  python3                                # the content generators, whose --check the tests run
)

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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
