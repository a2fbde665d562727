#!/usr/bin/env bash
# A simulated line of three sensors (addresses 1-3) on COM1 of the demo folder (BUILD/demo),
# with co2ctl and co2serve beside it, for the command line: the window of `make demo` holds COM1 while it is
# open, so this runs the line alone. Extra arguments go to co2sim. Ctrl-C stops it.
set -euo pipefail
build=${1:-build}
shift || true
demo="$build/demo"

mkdir -p "$demo"
cp "$build/co2ctl" "$build/co2serve" "$demo/"
printf '1,9600\r\n' > "$demo/comm.set"
[ -L "$demo/COM1" ] && rm -f "$demo/COM1"   # left behind by a simulator that was killed

cat <<TEXT
A line of three simulated sensors (addresses 1, 2 and 3) is on COM1 of $demo. Try, in another
terminal:
  $demo/co2ctl scan --port COM1 --to 10
  $demo/co2ctl read --port COM1 --address 2
  $demo/co2ctl serve --port COM1 --address 1-3 --interval 2000 --mqtt-host localhost
(the last needs an MQTT broker on localhost, e.g. Debian's mosquitto). Ctrl-C here stops the line.
TEXT
exec "$build/co2sim" --dir "$demo" --port 1 --address 1-3 --quiet "$@"
