#!/bin/sh
# Screenshots of korvend.exe's three screens under Wine: the real Windows
# program on Wine's display driver in an Xvfb, in a throwaway Wine prefix,
# with the simulated Zaurus on COM1 for the send screen.
#
#   sh scripts/screenshots-windows.sh [korvend.exe] [zaurus_sim]
#
# Writes docs/screenshots/windows-first.png, windows-env.png, windows-send.png.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$top/build-windows/korvend.exe}")
sim=$(realpath "${2:-$top/build/tools/zaurus_sim}")
out="$top/docs/screenshots"
for f in "$exe" "$sim"; do
  [ -f "$f" ] || { echo "Not built yet: $f (make windows, make build)" >&2; exit 1; }
done
loader=${KORVEND_WINE:-/usr/lib/wine/wine64}
server="$(dirname "$loader")/wineserver"

work=$(mktemp -d)
xvfb=""
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" timeout 30 "$server" -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
echo "== a Wine prefix"
timeout 300 "$loader" wineboot -i >/dev/null 2>&1
# COM1 leads to the link com1 in the work folder, which the simulator makes.
timeout 60 "$loader" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/com1" /f >/dev/null 2>&1
timeout 60 "$server" -w

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# The program, and a CSV price list in C:\データ; settings: the optical
# method, the list as a fixed CSV file with a fixed title.
app="$work/app"
mkdir -p "$app" "$WINEPREFIX/drive_c/データ"
cp "$exe" "$app/korvend.exe"
{
  printf '%s\r\n' '品名,数量,単価,産地'
  for i in $(seq 40); do printf '%s\r\n' "りんご$i,12,98,青森" "みかん$i,30,25,愛媛"; done
} | iconv -f UTF-8 -t CP932 >"$WINEPREFIX/drive_c/データ/価格表.csv"
appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v /Public/ | head -n 1)
mkdir -p "$appdata/Korvend"
{
  printf 'MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\n'
  printf 'FILE = C:\\データ\\価格表.csv\r\n'
  printf 'CHK_TITLE = -1\r\nTITLE = 果物の価格表\r\nCHK_CSV = -1\r\nIR =  0\r\n'
} | iconv -f UTF-8 -t CP932 >"$appdata/Korvend/KORVEND.INI"

window() {
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}
key() {
  xdotool windowfocus "$1"
  sleep 0.3
  xdotool key "$2"
}
shot() {
  sleep 1.5
  import -window "$1" "$out/$2"
  echo "   $out/$2"
}

echo "== the screens"
mkdir -p "$out"
"$sim" --dir "$work" --port 1 --out "$work/received" --no-syn 3 --timeout 90 >"$work/sim.log" 2>&1 &
sim_pid=$!
"$loader" "$app/korvend.exe" >/dev/null 2>&1 &
main=$(window 'Tessaly QVX \(Ver1\.5\)$')
shot "$main" windows-first.png
key "$main" alt+e  # 設定変更(&E)
shot "$main" windows-env.png
key "$main" Escape  # ｷｬﾝｾﾙ
sleep 1
key "$main" Return  # 送信開始: the Zaurus does not answer for the third block
sleep 3
shot "$main" windows-send.png
