#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of its own, bounded in
# time so that a hanging program cannot hang a test run.
#
#   wine-run.sh --prefix DIR PROGRAM [ARGUMENTS...]
#   wine-run.sh --prefix DIR --init      only make the prefix
#
# The prefix is made on first use (wineboot), once even when several tests
# start at the same moment. WINEDEBUG=-all keeps Wine's own chatter out of
# the test output. KORVEND_WINE_TIMEOUT (seconds, default 300) bounds one run;
# the program is killed after it.
set -eu

[ "${1:-}" = "--prefix" ] && [ $# -ge 2 ] || { echo "usage: $0 --prefix DIR PROGRAM [ARGS...]" >&2; exit 2; }
prefix=$2
shift 2

# Debian installs the 64-bit loader outside PATH.
loader=""
for candidate in "${KORVEND_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    loader=$candidate
    break
  fi
done
[ -n "$loader" ] || { echo "wine-run.sh: no Wine loader found (Debian: wine64)" >&2; exit 2; }

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer at prefix creation.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.korvend-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock -w 600 9
    if [ ! -f "$prefix/.korvend-ready" ]; then
      rm -rf "$prefix"
      timeout -k 10 300 "$loader" wineboot -i >/dev/null 2>&1
      # wineboot returns before the prefix's registry is written out.
      WINEPREFIX="$prefix" timeout -k 5 60 "$(dirname "$loader")/wineserver" -w 2>/dev/null ||
        WINEPREFIX="$prefix" timeout -k 5 60 wineserver -w 2>/dev/null || true
      touch "$prefix/.korvend-ready"
    fi
  ) 9>"$prefix.lock"
fi

[ "${1:-}" = "--init" ] && exit 0
exec timeout -k 10 "${KORVEND_WINE_TIMEOUT:-300}" "$loader" "$@"
