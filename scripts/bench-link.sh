#!/bin/sh
# Runs the link benchmark of the build in $1 (default: build) against the
# simulated Zaurus of the same build; builds nothing. Further arguments go to
# the benchmark (--dir WORK_DIR, --keep).
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
bench="$build/bench/link/bench_link"
sim="$build/tools/zaurus_sim"
for f in "$bench" "$sim"; do
  if [ ! -x "$f" ]; then
    echo "no $f: build first (make build)" >&2
    exit 1
  fi
done
exec "$bench" --sim "$sim" "$@"
