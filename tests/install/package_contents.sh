#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as tools/package.sh does and checks what it holds: exactly the
# program, the lesson's document, every module, the writing pad, each language's catalogue,
# the desktop entry, the
# metainfo, the icons, the manual page and the copyright and changelog, with the dependencies
# read from the binary, the hardening the build asks for, and nothing lintian --pedantic calls
# an error or a warning. Exits 77 (skipped) without Debian's packaging tools.
#   package_contents.sh SOURCE_DIR WORK_DIR APP_ID VERSION
set -uo pipefail
source=$1 work=$2 id=$3 version=$4
for tool in dpkg-buildpackage dpkg-deb dh readelf; do
  command -v $tool > /dev/null || { echo "$tool is not installed (Debian's dpkg-dev, debhelper, binutils): skipped"; exit 77; }
done
if ! bash "$source/tools/package.sh" --no-setup "$work" > "$work.log" 2>&1; then
  cat "$work.log"
  exit 1
fi
deb=$(ls "$work"/koravi-numbers_*.deb)
problems=()

expected=(
  usr/bin/koravi-numbers
  usr/share/koravi-numbers/lesson.kvm
  "usr/share/koravi-numbers/writing - Copy.kvm"
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  usr/share/man/man6/koravi-numbers.6.gz
  usr/share/doc/koravi-numbers/copyright
  usr/share/doc/koravi-numbers/changelog.gz
)
for size in 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# One catalogue for each translation.
for po in "$source"/po/*.po; do
  expected+=("usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/koravi-numbers.mo")
done
# One module for each module folder of the content.
for manifest in "$source"/content/modules/*/manifest.json; do
  expected+=("usr/share/koravi-numbers/modules/$(basename "$(dirname "$manifest")").kvm")
done

# Files only; the folders follow from them.
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) > "$work/files"
printf '%s\n' "${expected[@]}" | LC_ALL=C sort > "$work/expected"
while IFS= read -r f; do problems+=("missing: /$f"); done < <(LC_ALL=C comm -13 "$work/files" "$work/expected")
while IFS= read -r f; do problems+=("not meant to be in the package: /$f"); done < <(LC_ALL=C comm -23 "$work/files" "$work/expected")

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libsdl2-2.0-0 libcairo2 libpangocairo-1.0-0 librsvg2-2 fonts-sil-andika; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || problems+=("Depends lacks $dep: $depends")
done
# The program mixes its own sound: no mixer library, and none of the synthesisers it brings.
[[ "$depends" != *libsdl2-mixer* ]] || problems+=("Depends names SDL_mixer: $depends")

root="$work/root"
if [ -x "$root/usr/bin/koravi-numbers" ]; then
  # A path into the build tree would make the installed program depend on it.
  if readelf -d "$root/usr/bin/koravi-numbers" | grep -qE 'RPATH|RUNPATH'; then
    problems+=("the program carries a library search path: $(readelf -d "$root/usr/bin/koravi-numbers" | grep -E 'RPATH|RUNPATH')")
  fi
  # Built with Debian's hardening: the stack protector, fortified functions, full RELRO.
  dynamic=$(readelf -d "$root/usr/bin/koravi-numbers")
  [[ $dynamic == *BIND_NOW* || $dynamic == *"Flags: NOW"* ]] || problems+=("the program is not linked with bindnow")
  readelf -lW "$root/usr/bin/koravi-numbers" | grep -q GNU_RELRO || problems+=("the program has no RELRO")
  symbols=$(readelf --dyn-syms -W "$root/usr/bin/koravi-numbers")
  [[ $symbols == *__stack_chk_fail* ]] || problems+=("the program has no stack protector")
  [[ $symbols == *_chk@* ]] || problems+=("the program uses no fortified functions")
fi
changelog_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] || problems+=("debian/changelog is at $changelog_version, the program at $version")
if command -v lintian > /dev/null; then
  lintian --pedantic "$deb" > "$work/lintian" 2>&1
  grep -E '^[EW]: ' "$work/lintian" | while IFS= read -r tag; do echo "lintian: $tag"; done > "$work/lintian.bad"
  while IFS= read -r line; do problems+=("$line"); done < "$work/lintian.bad"
fi
# The menu entry, the metainfo and the icon must name one another by the same id.
desktop="$root/usr/share/applications/$id.desktop"
if [ -f "$desktop" ]; then
  grep -qx "Icon=$id" "$desktop" || problems+=("the menu entry does not show the icon $id")
  grep -qx "Exec=koravi-numbers" "$desktop" || problems+=("the menu entry does not start koravi-numbers")
fi
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    problems+=("the metainfo does not launch $id.desktop")
  grep -q "<id>$id</id>" "$metainfo" || problems+=("the metainfo's id is not $id")
fi

if [ ${#problems[@]} -gt 0 ]; then
  echo "$deb:"
  printf '  %s\n' "${problems[@]}"
  exit 1
fi
echo "$deb holds what it should; Depends: $depends"
