#!/bin/sh
# The ten longest functions and the ten largest files of src/ and tools/,
# with their line counts (needs Universal Ctags). Run from the project
# directory, or give it as the first argument.
set -eu
cd "${1:-.}"
if ! command -v ctags >/dev/null 2>&1; then
  echo "code-size.sh needs Universal Ctags (apt-get install universal-ctags)" >&2
  exit 1
fi
files=$(find src tools -name '*.cpp' -o -name '*.h' | sort)

echo "Longest functions (lines, first to last):"
# shellcheck disable=SC2086
ctags --languages=C++ --c++-kinds=f --fields=+ne -o - $files |
  awk -F'\t' '{
    line = ""; end = "";
    for (i = 4; i <= NF; i++) {
      if ($i ~ /^line:/) line = substr($i, 6);
      if ($i ~ /^end:/) end = substr($i, 5);
    }
    if (line != "" && end != "") printf "%6d  %s  %s:%s\n", end - line + 1, $1, $2, line;
  }' | sort -rn | head -10

echo
echo "Largest files (lines):"
# shellcheck disable=SC2086
wc -l $files | grep -v ' total$' | sort -rn | head -10
