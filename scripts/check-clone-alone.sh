#!/bin/sh
# Builds the fuzzers' seeds in a copy of the project that has no shared
# folder beside it, as a user's clone has not: the seed step must take an
# empty corpus. $1: the FreeXL source the fuzz build uses.
set -eu
freexl=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/korvend-alone.XXXXXX")
trap 'rm -rf "$root"' EXIT
copy="$root/korvend"
mkdir "$copy"
git ls-files --cached --others --exclude-standard -z | xargs -0 cp --parents -t "$copy"
[ ! -e "$root/shared" ] || { echo "check-clone-alone: $root/shared exists" >&2; exit 1; }
cmake -S "$copy" -B "$copy/build" -G Ninja -DKORVEND_CORE_ONLY=ON -DKORVEND_BENCH=OFF -DKORVEND_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVEND_FUZZ_FREEXL_SOURCE="$freexl" >"$root/configure.log" 2>&1 ||
  { cat "$root/configure.log"; exit 1; }
cmake --build "$copy/build" --target korvend_fuzz_long_seeds >"$root/build.log" 2>&1 ||
  { tail -n 30 "$root/build.log"; exit 1; }
seeds=$(find "$copy/build/fuzz/long-seeds/csv" -type f | wc -l)
[ "$seeds" -gt 0 ] || { echo "check-clone-alone: no seeds made without the corpus" >&2; exit 1; }
echo "a clone alone builds its fuzz seeds: $seeds csv seeds from the program's own fillers"
