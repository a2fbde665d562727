#!/usr/bin/env bash
# The round trip of this build beside an earlier revision's, both on this machine in one run,
# taken in turns: bench/compare_builds.sh BASE_REV NEW_CO2BENCH [TURNS]
# Builds the earlier revision's co2bench in a temporary worktree (its own presets), then runs
# `co2bench --only round-trip` of each in turn and prints a Markdown section with the medians.
set -euo pipefail
base=$1
new=$2
turns=${3:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/base" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

git -C "$root" worktree add --detach "$work/base" "$base" >/dev/null 2>&1
(cd "$work/base" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
old="$work/base/build-bench/co2bench"

# The co2panel and libmodbus medians (µs) of one round-trip run. Both builds talk to this build's
# co2sim: the simulator's own time is in every round trip, and it is not what is compared.
sim="$(cd "$(dirname "$new")" && pwd)/co2sim"
medians() {
  CO2SIM="$sim" "$1" --only round-trip 2>/dev/null |
    awk -F'|' '/^\| co2panel: / { p = $3 } /^\| libmodbus: / { m = $3 } END { gsub(/ /, "", p); gsub(/ /, "", m); print p, m }'
}

rows=""
base_all=()
new_all=()
base_rel=()
new_rel=()
for turn in $(seq 1 "$turns"); do
  read -r bp bm < <(medians "$old")
  read -r np nm < <(medians "$new")
  base_all+=("$bp")
  new_all+=("$np")
  base_rel+=("$(awk -v p="$bp" -v m="$bm" 'BEGIN { print p / m }')")
  new_rel+=("$(awk -v p="$np" -v m="$nm" 'BEGIN { print p / m }')")
  rows+="| $turn | $bp | $bm | $np | $nm |"$'\n'
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bmed=$(median "${base_all[@]}")
nmed=$(median "${new_all[@]}")
ratio=$(awk -v n="$nmed" -v b="$bmed" 'BEGIN { printf "%.2f", n / b }')
# Each build's round trip over libmodbus's in the same run, which the machine's state moves alike.
brel=$(median "${base_rel[@]}")
nrel=$(median "${new_rel[@]}")
rel_ratio=$(awk -v n="$nrel" -v b="$brel" 'BEGIN { printf "%.2f", n / b }')

cat <<MD
## Round trip beside an earlier build

This build and revision \`$(git -C "$root" rev-parse --short "$base")\` ($(git -C "$root" log -1 --format=%s "$base" | cut -c1-60)…), each
\`co2bench --only round-trip\` (2000 requests, medians in µs), taken in $turns turns on this
machine in one run, both against this build's co2sim; libmodbus beside each as the yardstick
for the machine's state.

| turn | earlier build | libmodbus | this build | libmodbus |
|---:|---:|---:|---:|---:|
$rows
Median of the turns: earlier build $bmed µs, this build $nmed µs; ratio this / earlier: **$ratio**.
Each over libmodbus in its own run (median of the turns): earlier build $(printf %.3f "$brel"), this build
$(printf %.3f "$nrel"); ratio this / earlier: **$rel_ratio**. Goal: at most 1.00, no slower.
MD
