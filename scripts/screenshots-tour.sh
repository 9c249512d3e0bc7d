#!/bin/sh
# Screenshots of a new user's steps (docs/screens.md): the built program on
# an Xvfb of its own, the keys pressed with xdotool, the windows grabbed with
# ImageMagick's import, a throwaway program and settings directory, and the
# simulated Zaurus on COM1 at the line's real pace. The device chooser is
# drawn by korvend_screenshots (no USB adapter is needed for it).
#
#   sh scripts/screenshots-tour.sh [build directory]
#
# Writes docs/screens/0-opened.png ... 7-sent.png and prints what the
# simulated Zaurus received.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build}")
out="$top/docs/screens"
for f in "$build/korvend" "$build/tools/zaurus_sim" "$build/src/ui/korvend_screenshots"; do
  [ -x "$f" ] || { echo "Not built yet: $f (make build)" >&2; exit 1; }
done
for t in Xvfb xdotool import; do
  command -v "$t" >/dev/null || { echo "needs $t (Xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/korvend-tour.XXXXXX)
xvfb="" sim="" program=""
cleanup() {
  for p in $program $sim $xvfb; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
# Qt's own texts (the file dialog's) in Japanese, when its translations are installed.
export LANG=ja_JP.UTF-8 LANGUAGE=ja XDG_CONFIG_HOME="$work/conf"

# A copy of the program in a folder of its own, a price list in the user's
# データ folder (the folder last used), settings for the infrared adapter
# on COM1 with a fixed title.
data="$work/tanaka/データ"
conf="$XDG_CONFIG_HOME/korvend"
mkdir -p "$work/prog" "$conf" "$data" "$out"
cp "$build/korvend" "$work/prog/"
{
  printf '%s\r\n' '品名,数量,単価,産地' 'りんご,3,120,青森県弘前市の農園から直送（ふじ・つがる・王林）' \
    'みかん,12,40,愛媛' 'ぶどう,1,680,山梨' 'もも,2,350,岡山'
  for i in $(seq 16); do printf '%s\r\n' "なし,$i,1${i}0,鳥取" "かき,$i,2${i}0,奈良" "いちご,$i,3${i}0,栃木" "びわ,$i,4${i}0,長崎"; done
} >"$data/kakaku.csv"
{
  printf 'MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = \r\n'
  printf 'CHK_TITLE = -1\r\nTITLE = 果物の価格表\r\nCHK_CSV = -1\r\nIR =  0\r\n'
} | iconv -f UTF-8 -t CP932 >"$conf/KORVEND.INI"
printf '%s\n' "$data" >"$conf/KORVEND.DIR"

"$build/tools/zaurus_sim" --dir "$conf" --port 1 --out "$work/received.bin" --show --pace --timeout 120 \
  >"$work/sim.log" 2>&1 &
sim=$!
sleep 0.5
# As the file manager's "open with" starts it: the file alone on the line.
"$work/prog/korvend" "$data/kakaku.csv" >"$work/korvend.log" 2>&1 &
program=$!

# The program's window whose title matches $1 (a grep pattern), waiting up
# to 10 s for it.
window() {
  for _ in $(seq 100); do
    for w in $(xdotool search --pid "$program" --name . 2>/dev/null); do
      if xdotool getwindowname "$w" | grep -q "$1"; then echo "$w"; return; fi
    done
    sleep 0.1
  done
  echo "no window '$1'" >&2
  exit 1
}
key() { xdotool windowfocus "$1"; sleep 0.2; xdotool key "$2"; }
shot() { import -window "$2" "$out/$1.png"; echo "$out/$1.png"; }

main=$(window 'Tessaly')
sleep 1
shot 0-opened "$main"
key "$main" alt+e; sleep 1                   # 設定変更
key "$main" alt+f                            # 転送ﾌｧｲﾙ選択
dialog=$(window 'ファイルの指定'); sleep 1
shot 1-file-dialog "$dialog"
xdotool windowfocus "$dialog"; sleep 0.2; xdotool type --delay 60 kakaku.csv; sleep 0.3
key "$dialog" Return; sleep 1
shot 2-file-chosen "$main"
key "$main" Return; sleep 1.5                # 設定保存
shot 4-first "$main"
key "$main" F5                               # プレビュー
preview=$(window '^プレビュー'); sleep 1.5
shot 5-preview "$preview"
key "$preview" Escape; sleep 0.7
key "$main" Return; sleep 2                  # 送信開始
shot 6-sending "$main"
for _ in $(seq 60); do kill -0 "$sim" 2>/dev/null || break; sleep 0.5; done
sleep 0.5
shot 7-sent "$main"

# The port picker's chooser, drawn by the program's own window code.
QT_QPA_PLATFORM=offscreen timeout 60 "$build/src/ui/korvend_screenshots" "$work/shots" >/dev/null 2>&1
cp "$work/shots/env-assign.png" "$out/3-assign.png"
echo "$out/3-assign.png"
cat "$work/sim.log"
