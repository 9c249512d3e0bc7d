#!/bin/sh
# Runs every fuzz target in $1 for $2 seconds each; fails on the first crash.
set -eu
dir=$1
seconds=$2
found=0
for f in "$dir"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue  # not the .corpus directories
  found=1
  name=$(basename "$f")
  corpus="$dir/$name.corpus"
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 \
       -print_final_stats=0 "$corpus" 2>"$dir/$name.log" || { tail -n 40 "$dir/$name.log"; exit 1; }
done
[ "$found" -eq 1 ] || echo "no fuzz targets built"
