#!/bin/sh
# Runs every fuzz target in $1 for $2 seconds each; fails on the first crash.
# A target's new inputs are kept in <target>.corpus; <target>.seeds, when
# there, names further seed directories (one a line, read only), and
# <target>.options further libFuzzer options (they win over the defaults).
set -eu
dir=$1
seconds=$2
found=0
for f in "$dir"/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue  # not the .corpus directories and the lists
  found=1
  name=$(basename "$f")
  corpus="$dir/$name.corpus"
  mkdir -p "$corpus"
  seeds=""
  if [ -f "$f.seeds" ]; then
    while IFS= read -r seed; do
      [ -n "$seed" ] && [ -d "$seed" ] && seeds="$seeds $seed"
    done <"$f.seeds"
  fi
  options=""
  [ -f "$f.options" ] && options=$(cat "$f.options")
  echo "fuzzing $name for ${seconds}s"
  # shellcheck disable=SC2086  # the lists are split into words on purpose
  "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 \
       -print_final_stats=0 $options "$corpus" $seeds 2>"$dir/$name.log" || { tail -n 40 "$dir/$name.log"; exit 1; }
done
[ "$found" -eq 1 ] || echo "no fuzz targets built"
