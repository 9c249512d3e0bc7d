#!/bin/sh
# Runs the encoding judgement's comparison of the build in $1 (default:
# build) over the table of real inputs: the program's reading beside vim's
# (fileencodings=ucs-bom,utf-8,cp932) and uchardet's, when they are
# installed. Builds nothing.
set -eu
build=${1:-build}
bench="$build/bench/convert/bench_judge"
if [ ! -x "$bench" ]; then
  echo "no $bench: build first (make build)" >&2
  exit 1
fi
exec "$bench"
