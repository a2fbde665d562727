#!/usr/bin/env bash
# Builds the .deb from the build as `make package` does, into OUT (emptied first), for the tests
# that look at it. Exit 77 (skipped) when the Debian packaging tools are missing.
set -euo pipefail
. "${0%/*}/missing_tool.sh"
build=$1
out=$2
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    missing_tool "$tool is missing (scripts/install-deps.sh installs dpkg-dev)"
  fi
done
rm -rf "$out"
mkdir -p "$out"
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log") ||
  { cat "$out/cpack.log"; exit 1; }
debs=("$out"/co2panel_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb made"; ls -R "$out"; exit 1; }
echo "built ${debs[0]}"
