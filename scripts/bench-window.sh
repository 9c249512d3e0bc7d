#!/bin/sh
# Runs the window benchmark of the build in $1 (default: build) on Qt's
# offscreen platform; builds nothing. Further arguments go to the benchmark
# (a work directory, --text-mb N). Its files go under the temp directory (or
# the work directory given) and are removed at the end.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
bench="$build/bench/window/bench_window"
if [ ! -x "$bench" ]; then
  echo "no $bench: build first (make build)" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen exec timeout 900 "$bench" "$@"
