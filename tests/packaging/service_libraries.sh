#!/usr/bin/env bash
# The service's libraries (libmosquitto, OpenSSL's libssl, prometheus-cpp, civetweb) are
# co2serve's alone: co2ctl neither names them (its NEEDED entries) nor loads them through another
# library, so that read, cal, addr and scan start without them; co2serve names them. Exit 77
# (skipped) when readelf or ldd is missing.
set -euo pipefail
build=$1
for tool in readelf ldd; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (binutils, libc-bin)"
    exit 77
  fi
done
service='^lib(mosquitto|ssl|crypto|prometheus-cpp|civetweb)'
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
loaded() { ldd "$1" | awk '{ print $1 }' | sed 's|.*/||'; }

failed=0
said=$(needed "$build/co2ctl" | grep -E "$service" || true)
[ -z "$said" ] || { echo "co2ctl names the service's libraries:"; echo "$said"; failed=1; }
said=$(loaded "$build/co2ctl" | grep -E "$service" || true)
[ -z "$said" ] || { echo "co2ctl loads the service's libraries:"; echo "$said"; failed=1; }
for library in libmosquitto libprometheus-cpp-pull libprometheus-cpp-core; do
  needed "$build/co2serve" | grep -q "^$library\." ||
    { echo "co2serve does not name $library"; failed=1; }
done
[ "$failed" = 0 ] && echo "co2ctl stands without the service's libraries; co2serve has them"
exit "$failed"
