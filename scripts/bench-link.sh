#!/bin/sh
# Runs the link benchmark of the build in $1 (default: build) against the
# simulated Zaurus of the same build; builds nothing. Further arguments go to
# the benchmark (--dir WORK_DIR, --keep, --paced-only, --cost-only).
#
# When the Windows core build is there (WIN_BUILD, default
# build-windows-tests: make test-windows or make bench-windows makes it), the
# paced optical transfer also runs with the Windows port under Wine, and the
# two systems' figures are set side by side. The same transfer also runs
# through the program's window on Linux (bench_window_send, on Qt's offscreen
# platform unless QT_QPA_PLATFORM names another), its efficiency printed
# beside the core's.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
win_build=${WIN_BUILD:-build-windows-tests}
bench="$build/bench/link/bench_link"
sim="$build/tools/zaurus_sim"
for f in "$bench" "$sim"; do
  if [ ! -x "$f" ]; then
    echo "no $f: build first (make build)" >&2
    exit 1
  fi
done
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out" "$out.win"' EXIT
status=0
"$bench" --sim "$sim" "$@" | tee "$out" || status=$?
grep -q '^figures linux:' "$out" || exit $status

# The same transfer through the program's window (offscreen), when the build
# has the window benchmark; only with the paced part asked for.
window_bench="$build/bench/window/bench_window_send"
case " $* " in *" --cost-only "*) window_bench= ;; esac
if [ -n "$window_bench" ] && [ -x "$window_bench" ]; then
  echo
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} timeout 300 "$window_bench" --sim "$sim" |
    tee -a "$out" || status=$?
fi

# figures SYSTEM: sent=... efficiency=N after_syn_median=N after_ack_median=N
field() { sed -n "s/^figures $1:.* $2=\([^ ]*\).*/\1/p" "$3" | head -n 1; }
if grep -q '^figures window:' "$out"; then
  echo
  echo "optical, 10 KB, paced at 9600 bit/s, Linux: the core $(field linux efficiency "$out") %," \
    "through the window: $(field window efficiency "$out") %"
fi

win_bench="$win_build/bench/link/bench_link_win.exe"
if [ ! -f "$win_bench" ]; then
  echo "(no $win_bench: make bench-windows builds the Windows half)"
  exit $status
fi
sh "$here/wine-run.sh" --prefix "$(cd "$win_build" && pwd)/wineprefix" "$win_bench" | tee "$out.win" || status=$?
WINEPREFIX="$(cd "$win_build" && pwd)/wineprefix" timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true

echo
echo "optical, 10 KB, paced at 9600 bit/s     Linux         Windows (Wine)"
printf '  %-36s %-13s %s\n' "sent" "$(sed -n 's/^figures linux: sent=\([^ ]*\).*/\1/p' "$out")" \
  "$(sed -n 's/^figures windows: sent=\([^ ]*\).*/\1/p' "$out.win")"
printf '  %-36s %-13s %s\n' "efficiency (of the line's own time)" "$(field linux efficiency "$out") %" \
  "$(field windows efficiency "$out.win") %"
window=$(field window efficiency "$out")
printf '  %-36s %-13s %s\n' "through the window: efficiency" "${window:-?} %" "(not measured)"
printf '  %-36s %-13s %s\n' "reply delay after SYN (median)" "$(field linux after_syn_median "$out") ms" \
  "$(field windows after_syn_median "$out.win") ms"
printf '  %-36s %-13s %s\n' "reply delay after ACK (median)" "$(field linux after_ack_median "$out") ms" \
  "$(field windows after_ack_median "$out.win") ms"
exit $status
