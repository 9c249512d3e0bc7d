#!/bin/sh
# Runs the conversion benchmark of the build in $1 (default: build); builds
# nothing. Further arguments go to the benchmark (a work directory,
# --text-mb N, --big-mb N, --ja-mb N, --sheets-only for the workbook rows
# alone, --keep to leave the files made, --convert FILE for one conversion
# under a profiler). The files it makes go under the temp directory
# (or the work directory given) and are removed at the end.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
bench="$build/bench/convert/bench_convert"
if [ ! -x "$bench" ]; then
  echo "no $bench: build first (make build)" >&2
  exit 1
fi
exec "$bench" "$@"
