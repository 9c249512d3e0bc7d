#!/bin/sh
# Renders the window's screens to docs/screenshots/*.png with the program's
# own window code on Qt's offscreen platform (no display needed).
#   sh scripts/screenshots.sh [build directory]
set -eu
build=${1:-build}
tool="$build/src/ui/korvend_screenshots"
if [ ! -x "$tool" ]; then
  echo "Not built yet: $tool (run: make build)" >&2
  exit 1
fi
out="$(dirname "$0")/../docs/screenshots"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen timeout 60 "$tool" "$out" "$(dirname "$0")/../tests/fixtures/sheets/book.xlsx"
QT_QPA_PLATFORM=offscreen timeout 60 "$build/src/ui/korvend_preview_shot" "$out/preview.png"
