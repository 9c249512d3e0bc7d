#!/bin/sh
# Runs lintian over the package that make package built in $1 (info and
# pedantic tags shown) and fails when it reports an error or a warning.
set -eu
dir=$1
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (apt install lintian)" >&2
  exit 1
fi
deb=$(ls -1 "$dir"/korvend_*.deb | tail -n 1)
echo "lintian -I -E --pedantic $deb"
status=0
out=$(lintian -I -E --pedantic "$deb" 2>&1) || status=$?
[ -n "$out" ] && printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q '^[EW]: '; then
  echo "lintian found errors or warnings" >&2
  exit 1
fi
# Without such a tag, a failure is lintian's own.
[ "$status" -eq 0 ] || { echo "lintian failed (exit status $status)" >&2; exit 1; }
echo "lintian: no error, no warning"
