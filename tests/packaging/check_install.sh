#!/bin/sh
# Installs the build into a throwaway DESTDIR and checks the layout:
#   check_install.sh <build directory>
# Every file of the desktop install is there, the desktop entry's program
# and icon are the installed ones, it passes one file (%f) and names the
# CSV, text and workbook types, the icons have their sizes, the manual
# page unpacks and reads and names the licence, the copyright file holds
# LICENSE in Debian's machine-readable form, the changelog is Debian's for
# this version, no README of the source tree is installed, and nothing is
# installed outside the prefix.
set -eu
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/korvend-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

root="$stage/usr"
for f in bin/korvend share/applications/korvend.desktop \
         share/metainfo/org.korvend.korvend.metainfo.xml \
         share/man/man1/korvend.1.gz share/doc/korvend/copyright share/doc/korvend/changelog.gz; do
  [ -f "$root/$f" ] || problem "missing $f"
done
[ -x "$root/bin/korvend" ] || problem "bin/korvend is not executable"
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/korvend.png"
  if [ ! -f "$icon" ]; then problem "missing icon $size"; continue; fi
  file -b "$icon" | grep -q "PNG image data, $size x $size," || problem "icon $size: $(file -b "$icon")"
done

desktop="$root/share/applications/korvend.desktop"
if [ -f "$desktop" ]; then
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/bin/$exec_name" ] || problem "Exec=$exec_name is not the installed program"
  # The program opens one file named alone (%f), never several (%F).
  grep -q '^Exec=[^ ]* %f$' "$desktop" || problem "Exec= does not pass the one file (%f) the program opens"
  for type in text/csv text/plain application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; do
    grep -q "^MimeType=\(.*;\)\?$type;" "$desktop" || problem "MimeType= lacks $type"
  done
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$root/share/icons/hicolor/48x48/apps/$icon_name.png" ] || problem "Icon=$icon_name has no icon"
fi

man="$root/share/man/man1/korvend.1.gz"
if [ -f "$man" ]; then
  gzip -t "$man" || problem "the manual page is no gzip file"
  gzip -dc "$man" | grep -q '^\.TH KORVEND 1' || problem "the manual page has no .TH line"
  gzip -dc "$man" | grep -q 'MIT licence' || problem "the manual page names no licence"
fi
[ ! -e "$root/share/doc/korvend/README.md" ] || problem "the README of the source tree is installed"

# The copyright file: the DEP-5 header, then LICENSE's copyright holder and
# its licence text, line for line (one blank in front, " ." for an empty line).
copyright="$root/share/doc/korvend/copyright"
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    problem "copyright: no DEP-5 Format line"
  holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
  grep -qx "Copyright: $holder" "$copyright" || problem "copyright: not the holder of LICENSE ($holder)"
  grep -qx 'License: Expat' "$copyright" || problem "copyright: no License: Expat"
  expected=$(sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}' | sed 's/^$/./; s/^/ /')
  # The licence's paragraph runs to the next blank line (the stanza of a
  # library linked in may follow).
  actual=$(sed '1,/^License: Expat$/d' "$copyright" | sed '/^$/,$d')
  [ "$expected" = "$actual" ] || problem "copyright: the licence text differs from LICENSE"
fi

# The installed program answers --version with the project's version.
version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/share/metainfo/org.korvend.korvend.metainfo.xml")
out=$(QT_QPA_PLATFORM=offscreen timeout 20 "$root/bin/korvend" --version) || problem "--version failed"
[ "$(printf '%s\n' "$out" | head -n 1)" = "korvend $version" ] || problem "--version says: $out"

# Debian's changelog, for the version the program has.
changelog="$root/share/doc/korvend/changelog.gz"
if [ -f "$changelog" ]; then
  gzip -t "$changelog" || problem "changelog.gz is no gzip file"
  first=$(gzip -dc "$changelog" | head -n 1)
  [ "$first" = "korvend ($version) unstable; urgency=medium" ] || problem "changelog starts: $first"
  if command -v dpkg-parsechangelog >/dev/null 2>&1; then
    gzip -dc "$changelog" >"$stage/changelog"
    parsed=$(dpkg-parsechangelog -l "$stage/changelog" -S Version 2>&1) || problem "changelog: $parsed"
    [ "$parsed" = "$version" ] || problem "changelog version: $parsed"
    rm -f "$stage/changelog"
  fi
fi

outside=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || problem "installed outside the prefix: $outside"

[ "$fail" -eq 0 ] && echo "install layout ok"
exit "$fail"
