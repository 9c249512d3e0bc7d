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
# the program is killed after it. A run that Wine could not start (below) is
# tried again.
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
server="$(dirname "$loader")/wineserver"
[ -x "$server" ] || server=wineserver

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
      timeout -k 10 300 "$loader" wineboot -i </dev/null >/dev/null 2>&1 9>&-
      # wineboot returns before the prefix's registry is written out.
      timeout -k 5 60 "$server" -w </dev/null >/dev/null 2>&1 9>&- || true
      touch "$prefix/.korvend-ready"
    fi
  ) 9>"$prefix.lock"
fi

[ "${1:-}" = "--init" ] && exit 0

# The Wine server, and the prefix's system processes that the first program
# of a session starts (services, device manager, ...), outlive that program
# and keep its output open, so a test's output would stay open long after the
# test. Start them apart, detached from any output: the server (it stays a
# few minutes after the last program; exit status 0 only when this call
# started it) and then the system processes (wineboot), once, under a lock.
(
  flock -w 300 8
  # (fd 8, the lock, is not handed on: the server would hold it for good)
  if timeout -k 5 30 "$server" -p300 </dev/null >/dev/null 2>&1 8>&-; then
    timeout -k 10 120 "$loader" wineboot </dev/null >/dev/null 2>&1 8>&- || true
  fi
) 8>"$prefix.session.lock"
# Now and then, on a loaded machine, Wine fails to start a program at all:
# it ends at once with a non-zero status and prints nothing. Every program
# run here is a test program, which prints something whenever it runs (a
# GoogleTest program its banner, a test list or its results), so such an end
# is Wine's and not the program's: it is run again, up to twice, and said so
# on standard error. The output is kept in a file meanwhile and then passed
# on as it came.
out=$(mktemp "${TMPDIR:-/tmp}/korvend-wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
tries=0
while :; do
  started=$(date +%s)
  status=0
  timeout -k 10 "${KORVEND_WINE_TIMEOUT:-300}" "$loader" "$@" >"$out" 2>&1 || status=$?
  took=$(($(date +%s) - started))
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$took" -gt 3 ] || [ "$tries" -ge 2 ]; then break; fi
  tries=$((tries + 1))
  echo "wine-run.sh: Wine ended $1 with status $status and no output within ${took} s; running it again ($tries)" >&2
done
cat "$out"
exit "$status"
