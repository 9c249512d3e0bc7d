#!/bin/sh
# Runs every benchmark against the build in $1 and prints its figures.
set -eu
build=${1:-build}
here=$(dirname "$0")
for b in "$here"/bench-*.sh; do
  [ -f "$b" ] || continue
  echo "== $(basename "$b" .sh)"
  sh "$b" "$build"
done
