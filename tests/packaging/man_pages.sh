#!/usr/bin/env bash
# The manual pages as the build makes them: each renders without a warning, as man and lintian
# render it, names its program for whatis, and documents every option its program's --help
# lists. Exit 77 (skipped) when man is missing.
set -euo pipefail
. "${0%/*}/missing_tool.sh"
build=$1
if ! command -v man >/dev/null || ! command -v lexgrog >/dev/null; then
  missing_tool "man is missing (scripts/install-deps.sh installs man-db)"
fi
export LC_ALL=C.UTF-8 MANWIDTH=80 QT_QPA_PLATFORM=offscreen
failed=0
for program in co2panel co2ctl co2serve co2sim; do
  # The options --help lists, whatever its language.
  options=$("$build/$program" --language en --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
  for page in "$build/packaging/man/$program.1" "$build/packaging/man/zh_CN/$program.1"; do
    said=$( { man -l "$page" >/dev/null; } 2>&1 )
    said+=$( { man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null; } 2>&1 )
    if [ -n "$said" ]; then
      echo "$page does not render cleanly:"; echo "$said"; failed=1
    fi
    whatis=$(lexgrog "$page") || { echo "$page: $whatis"; failed=1; }
    grep -q ": \"$program - " <<<"$whatis" || { echo "$page: whatis entry: $whatis"; failed=1; }
    text=$(man -l "$page" 2>/dev/null)
    for option in $options; do
      grep -qe "$option" <<<"$text" || { echo "$page does not document $option"; failed=1; }
    done
  done
done
[ "$failed" = 0 ] && echo "every page renders cleanly and documents every option"
exit "$failed"
