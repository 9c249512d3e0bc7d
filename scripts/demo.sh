#!/bin/sh
# A trial without a Zaurus: the program sends to the simulated Zaurus.
#   sh scripts/demo.sh [build directory] [--pace]     (make demo, make demo PACE=1)
# The work is done by tools/demo (korvend_demo): a throwaway program and
# settings directory, the simulated Zaurus on COM1, and under Xvfb the key
# presses when there is no display. --pace runs the line at its real speed.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
demo="$build/tools/korvend_demo"
if [ ! -x "$demo" ]; then
  echo "Not built yet: $demo (run: make build)" >&2
  exit 1
fi
exec "$demo" --program "$build/korvend" --sim "$build/tools/zaurus_sim" "$@"
