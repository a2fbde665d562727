#!/usr/bin/env bash
# Opens co2panel on a simulated sensor: co2sim on COM1 of a demo folder of its own
# (BUILD/demo, with its own copy of the tool and its own comm.set), so that a user's own
# settings are never touched. The simulator's trace of the wire shows in this terminal;
# closing the window stops the simulator. Extra arguments go to co2sim, e.g. --upload-ms 1000.
set -euo pipefail
build=${1:-build}
shift || true
demo="$build/demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make demo opens a window and needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi

mkdir -p "$demo"
cp "$build/co2panel" "$demo/co2panel"
printf '1,9600\r\n' > "$demo/comm.set"
[ -L "$demo/COM1" ] && rm -f "$demo/COM1"   # left behind by a simulator that was killed

"$build/co2sim" --dir "$demo" --port 1 "$@" &
sim=$!
trap 'kill -TERM "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [ -L "$demo/COM1" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "co2sim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -L "$demo/COM1" ] || { echo "co2sim did not publish COM1" >&2; exit 1; }

echo "co2panel is reading the simulated sensor on COM1: press \"单次\" (single)."
"$demo/co2panel"
