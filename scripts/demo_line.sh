#!/usr/bin/env bash
# A simulated line of three sensors (addresses 1-3) on COM1 of the demo folder (BUILD/demo),
# with co2ctl and co2serve beside it, for the command line: the window of `make demo` holds COM1
# while it is open, so this runs the line alone. Beside it, a second line of three sensors on the
# network, served on a free port of 127.0.0.1 as an Ethernet serial server in transparent mode
# serves its RS-485 line. Extra arguments go to the co2sim of COM1. Ctrl-C stops both.
set -euo pipefail
build=${1:-build}
shift || true
demo="$build/demo"

mkdir -p "$demo"
cp "$build/co2ctl" "$build/co2serve" "$demo/"
printf '1,9600\r\n' > "$demo/comm.set"
[ -L "$demo/COM1" ] && rm -f "$demo/COM1"   # left behind by a simulator that was killed

# The network line takes any free port (:0) and names it in its first line; its traffic goes
# to a log of its own.
network_log="$demo/network-line.log"
"$build/co2sim" --tcp-listen 127.0.0.1:0 --address 1-3 > "$network_log" 2>&1 &
network_pid=$!
trap 'kill "$network_pid" 2>/dev/null || true' EXIT
url=""
for _ in $(seq 200); do
  url=$(head -n 1 "$network_log")
  [ -n "$url" ] || ! kill -0 "$network_pid" 2>/dev/null && break
  sleep 0.05
done
case "$url" in
  "co2sim: rtuovertcp://"*) url=${url#co2sim: } ;;
  *) echo "the network line did not start:" >&2; cat "$network_log" >&2; exit 1 ;;
esac

cat <<TEXT
A line of three simulated sensors (addresses 1, 2 and 3) is on COM1 of $demo. Try, in another
terminal:
  $demo/co2ctl scan --port COM1 --to 10
  $demo/co2ctl read --port COM1 --address 2
  $demo/co2ctl serve --port COM1 --address 1-3 --interval 2000 --mqtt-host localhost
(the last needs an MQTT broker on localhost, e.g. Debian's mosquitto).

A second line of three sensors (addresses 1, 2 and 3) is on the network, as behind a serial
server in transparent mode (RTU frames with their CRC through TCP, one client at a time):
  $url
Try:
  $demo/co2ctl read --port $url --address 2
  $demo/co2ctl scan --port $url --to 10
  $demo/co2ctl serve --port $url --address 1-3 --interval 2000 --mqtt-host localhost
Its traffic and its clients: tail -f $network_log

Ctrl-C here stops both lines.
TEXT
"$build/co2sim" --dir "$demo" --port 1 --address 1-3 --quiet "$@"
