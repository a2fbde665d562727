#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the project's own sources in the build's
# compile_commands.json. Fails on any finding, and also when clang-tidy cannot do its work: no
# compilation database, a source missing from it, or a run that ends in an error or a crash.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
db="$build/compile_commands.json"
if [ ! -s "$db" ]; then
  echo "clang-tidy: no compilation database at $db (configure with CMAKE_EXPORT_COMPILE_COMMANDS)"
  exit 1
fi
files=$(cd "$root" && git ls-files 'src/*.cpp' 'tools/*.cpp' | sed "s|^|$root/|")
missing=()
for f in $files; do
  grep -qF "\"file\": \"$f\"" "$db" || missing+=("$f")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'clang-tidy: not in the compilation database, so not checked:\n'
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" $files > "$build/tidy.log" 2>&1 || status=$?
if grep -E '(warning|error): ' "$build/tidy.log"; then
  echo "clang-tidy: findings above (whole output in $build/tidy.log)"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  tail -n 20 "$build/tidy.log"
  echo "clang-tidy: did not run through (status $status; whole output in $build/tidy.log)"
  exit 1
fi
echo "clang-tidy: clean ($(echo "$files" | wc -w) files)"
