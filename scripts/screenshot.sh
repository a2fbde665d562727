#!/usr/bin/env bash
# Makes docs/screenshot.png: co2panel on a virtual X display, after one press of "单次" against
# the simulated sensor; then docs/screenshot-record.png: the window polling, with the traffic
# record and its trend beside it; then docs/screenshot-en.png: the window in English after one
# press of "Single". Installs Xvfb, xdotool and ImageMagick when missing.
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshot.png}
record_out=${3:-docs/screenshot-record.png}
english_out=${4:-docs/screenshot-en.png}
ppm=618

scripts/install-deps.sh xvfb xdotool imagemagick

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own; Xvfb picks a free number and tells it through fd 3.
Xvfb -displayfd 3 -screen 0 1720x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

cp "$build/co2panel" "$work/co2panel"
printf '1,9600\r\n' > "$work/comm.set"
"$build/co2sim" --dir "$work" --port 1 --fixed-ppm "$ppm" >"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^co2sim: COM1 -> ' "$work/sim.log" && break; sleep 0.1; done
grep -q '^co2sim: COM1 -> ' "$work/sim.log" || { echo "co2sim did not start" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$work/co2panel" --language zh &
panel=$!
pids+=($panel)
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'VQ27D43')
window=${window%%$'\n'*}
sleep 1   # first paint

# "单次" (comDoOnce, 3240,360 1680x600 twips) in the frame "数据查询操作" (Frame11, 120,4800):
# at 15 twips a pixel its middle is (120+3240+840)/15, (4800+360+300)/15 = 280, 364.
xdotool mousemove --window "$window" 280 364 click 1

for _ in $(seq 100); do grep -q '^-> 01 03 02' "$work/sim.log" && break; sleep 0.1; done
grep -q '^-> 01 03 02' "$work/sim.log" || { echo "no reading was sent" >&2; exit 1; }
xdotool mousemove 0 0   # no hover highlight on the button
sleep 1   # the reply reaches the window and is painted

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"

# Polling ("循环", cmdOneM at 5280,360 1920x600 twips in Frame11: middle 424, 364), then the
# record (Ctrl+L). Without a window manager, focus is given with windowfocus.
xdotool mousemove --window "$window" 424 364 click 1
xdotool mousemove 0 0
xdotool windowmove "$window" 0 0
xdotool mousemove --window "$window" 400 200 windowfocus --sync "$window" key ctrl+l
record=$(timeout 30 xdotool search --sync --onlyvisible --name '通信记录')
record=${record%%$'\n'*}
xdotool windowsize "$record" 880 552 windowmove "$record" 832 0
sleep 6   # readings come in
# The record window's second tab, "趋势", shows the trend: take the record, then the trend.
import -window root -crop 1712x600+0+0 "$work/record.png"
xdotool mousemove --window "$record" 400 200 windowfocus --sync "$record" key ctrl+Tab
sleep 1
import -window root -crop 1712x600+0+0 "$work/trend.png"
convert "$work/record.png" "$work/trend.png" -append "$record_out"
echo "wrote $record_out"

# The window in English, on the same simulator once the Chinese one has let the port go; the
# same press at the same place ("Single" is comDoOnce).
kill -TERM "$panel"
wait "$panel" 2>/dev/null || true
QT_QPA_PLATFORM=xcb "$work/co2panel" --language en &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'VQ27D43 CO2')
window=${window%%$'\n'*}
sleep 1   # first paint
lines=$(grep -c '^-> 01 03 02' "$work/sim.log")
xdotool mousemove --window "$window" 280 364 click 1
for _ in $(seq 100); do [ "$(grep -c '^-> 01 03 02' "$work/sim.log")" -gt "$lines" ] && break; sleep 0.1; done
xdotool mousemove 0 0
sleep 1
import -window "$window" "$english_out"
echo "wrote $english_out"
