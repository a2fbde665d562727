#!/usr/bin/env bash
# Makes docs/screenshot.png: co2panel on a virtual X display, after one press of "单次" against
# the simulated sensor. Installs Xvfb, xdotool and ImageMagick when missing.
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshot.png}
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
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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

QT_QPA_PLATFORM=xcb "$work/co2panel" &
pids+=($!)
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
