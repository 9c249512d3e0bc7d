#!/bin/sh
# Starts the program; without a display it says so instead.
set -eu
exe=$1
if [ ! -x "$exe" ]; then
  echo "The program is not built yet: $exe" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set). Start the program on a desktop, or try it under Xvfb:" >&2
  echo "  xvfb-run -a $exe" >&2
  exit 1
fi
exec "$exe"
