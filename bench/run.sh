#!/usr/bin/env bash
# Runs every benchmark of the project (each folder's run.sh) and prints one table
# of figure, value, budget and verdict. Exits 1 when a figure misses its budget or
# a benchmark fails. Usage: bash bench/run.sh [build dir]   (takes several minutes)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
export BUILD_DIR=${1:-build}
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

figures=$(mktemp)
output=$(mktemp)
trap 'rm -f "$figures" "$output"' EXIT
for runner in bench/*/run.sh; do
  name=$(basename "$(dirname "$runner")")
  echo "== $name"
  bash "$runner" 2>&1 | tee "$output" | grep -av $'^figure\t'
  status=${PIPESTATUS[0]}
  grep -a $'^figure\t' "$output" >>"$figures"
  # A benchmark that stopped without stating a missed figure failed on its own.
  if [ "$status" -ne 0 ] && ! grep -qa $'^figure\t.*\tMISSED$' "$output"; then
    printf 'figure\t%s: the benchmark failed (exit status %s)\t-\t-\tMISSED\n' "$name" "$status" >>"$figures"
  fi
done

echo
awk -F'\t' 'BEGIN { printf "%-62s %-14s %-12s %s\n", "FIGURE", "VALUE", "BUDGET", "VERDICT" }
            { printf "%-62s %-14s %-12s %s\n", $2, $3, $4, $5 }' "$figures"
! grep -q $'\tMISSED$' "$figures"
