#!/bin/sh
# A trial without a Zaurus: the program sends to the simulated Zaurus.
#   sh scripts/demo.sh [build directory]        (make demo)
#
# Everything happens in a throwaway directory: a copy of the program with a
# sample CSV file beside it, and a settings directory of its own (the user's
# own settings are not touched) in which COM1 is mapped to the simulated
# Zaurus (tools/zaurus_sim) on a pseudo-terminal. The settings start with the
# optical method, COM1, and the sample file as a fixed CSV transfer file.
#
# With a display, the window opens: press 送信開始 (Enter) and the script
# prints what the Zaurus received; send as often as you like, change the
# settings (the simulated Zaurus follows the method saved), close the window
# to end. Without a display, the script runs the program under Xvfb, presses
# the send button itself and prints what arrived.
set -eu
build=${1:-build}
exe="$build/korvend"
sim="$build/tools/zaurus_sim"
for f in "$exe" "$sim"; do
  if [ ! -x "$f" ]; then
    echo "Not built yet: $f (run: make build)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/korvend-demo.XXXXXX")
app="$tmp/app"
config="$tmp/config"
settings="$config/korvend"
mkdir -p "$app" "$settings"
cp "$exe" "$app/korvend"

loop_pid=""
xvfb_pid=""
cleanup() {
  # Only the processes this script started, by their ids.
  [ -n "$loop_pid" ] && kill "$loop_pid" 2>/dev/null || true
  if [ -f "$tmp/sim.pid" ]; then kill "$(cat "$tmp/sim.pid")" 2>/dev/null || true; fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The sample: a small price list in Shift-JIS, as a spreadsheet saves it.
printf '%s\r\n' '品名,数量,単価,産地' 'りんご,12,98,青森' 'みかん,30,25,愛媛' \
  'ぶどう,5,480,山梨' 'もも,8,350,福島' | iconv -f UTF-8 -t CP932 > "$app/sample.csv"
{
  printf 'MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\n'
  printf 'FILE = %s\r\n' "$app/sample.csv"
  printf 'CHK_TITLE = -1\r\nTITLE = 果物の価格表\r\nCHK_CSV = -1\r\nIR =  0\r\n'
} | iconv -f UTF-8 -t CP932 > "$settings/KORVEND.INI"

# The transfer method saved in the settings: 0 cable, 1 optical.
saved_method() {
  grep -a '^MODE' "$settings/KORVEND.INI" 2>/dev/null | tr -dc '0-9' || true
}

show_received() {
  f=$1
  size=$(wc -c < "$f")
  echo
  echo "== The simulated Zaurus received $size bytes:"
  if [ "$(tail -c 3 "$f" | od -An -tx1 | tr -d ' \n')" = "1a0d0a" ]; then
    head -c $((size - 3)) "$f" | iconv -f CP932 -t UTF-8 | tr -d '\r'
    echo "   ... and the end bytes 1A 0D 0A"
  else
    iconv -f CP932 -t UTF-8 < "$f" | tr -d '\r'
  fi
  echo "== $(grep -a -c '^"D"' "$f") rows of PC Viewer data. The simulator: $(tail -n 1 "$2")"
  echo
}

# The simulated Zaurus, once per transfer, with the method saved in the
# settings; restarted when the saved method changes.
sim_loop() {
  n=0
  while :; do
    n=$((n + 1))
    method=$(saved_method)
    if [ "$method" = "0" ]; then how="--method cable"; else how=""; fi
    # shellcheck disable=SC2086
    "$sim" --dir "$settings" --port 1 --out "$tmp/received-$n.bin" --timeout 3600 $how \
      > "$tmp/sim-$n.log" 2>&1 &
    echo $! > "$tmp/sim.pid"
    while kill -0 "$(cat "$tmp/sim.pid")" 2>/dev/null; do
      if [ "$(saved_method)" != "$method" ]; then
        kill "$(cat "$tmp/sim.pid")" 2>/dev/null || true
        break
      fi
      sleep 0.5
    done
    status=0
    wait "$(cat "$tmp/sim.pid")" 2>/dev/null || status=$?
    if [ "$status" -eq 0 ] && [ -s "$tmp/received-$n.bin" ]; then
      show_received "$tmp/received-$n.bin" "$tmp/sim-$n.log"
      : > "$tmp/arrived"
    fi
  done
}

echo "Korvend trial without a Zaurus, in $tmp"
echo "  program:   $app/korvend (with sample.csv beside it)"
echo "  settings:  $settings/KORVEND.INI (optical method, COM1, the sample as CSV)"
echo "  COM1:      $settings/com1 -> the simulated Zaurus"
sim_loop &
loop_pid=$!
for _ in $(seq 50); do
  [ -L "$settings/com1" ] && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Press 送信開始 (Enter) in the window to send; close the window to end."
  XDG_CONFIG_HOME="$config" "$app/korvend" || true
  exit 0
fi

# No display: the program runs under Xvfb, and the script presses the keys.
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "No display and no $tool: start the demo on a desktop (make deps installs $tool)." >&2
    exit 1
  fi
done
echo "No display: running the program under Xvfb and pressing 送信開始 for you."
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$tmp/display" > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
display=":$(head -n 1 "$tmp/display")"
DISPLAY="$display" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb "$app/korvend" > /dev/null 2>&1 &
korvend_pid=$!
window=""
for _ in $(seq 100); do
  window=$(DISPLAY="$display" timeout 5 xdotool search --all --onlyvisible --pid "$korvend_pid" \
    --name 'Tessaly QVX \(Ver1\.5\)$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "The window did not appear." >&2
  kill "$korvend_pid" 2>/dev/null || true
  exit 1
fi
DISPLAY="$display" timeout 5 xdotool windowfocus "$window" key Return
for _ in $(seq 300); do
  [ -f "$tmp/arrived" ] && break
  sleep 0.1
done
sleep 0.5
DISPLAY="$display" timeout 5 xdotool windowfocus "$window" key Escape 2>/dev/null || true
for _ in $(seq 50); do
  kill -0 "$korvend_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$korvend_pid" 2>/dev/null || true
if [ ! -f "$tmp/arrived" ]; then
  echo "Nothing arrived at the simulated Zaurus." >&2
  exit 1
fi
echo "The trial is over; its directory is removed."
