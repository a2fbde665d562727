#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the project's own sources in the build's
# compile_commands.json; any finding fails.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
files=$(cd "$root" && git ls-files 'src/*.cpp' 'tools/*.cpp' | sed "s|^|$root/|")
run-clang-tidy -quiet -p "$build" -j "$(nproc)" $files > "$build/tidy.log" 2>&1 || true
if grep -E '(warning|error): ' "$build/tidy.log"; then
  echo "clang-tidy: findings above (whole output in $build/tidy.log)"
  exit 1
fi
echo "clang-tidy: clean"
