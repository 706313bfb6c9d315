#!/usr/bin/env bash
# Start of the real bundle to its login screen drawn, and its resident memory
# 2 s later, against a minimal Qt Widgets window started the same way on the
# same virtual display; then sign-in to the shell with its first data.
# Usage: bench/app/run.sh [rounds]   (from the repository root, after a build)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-10}
build=${BUILD_DIR:-build}
cmake --build "$build" --target quorvel_host bench_minimal_window bench_start_probe bench_sign_in >/dev/null

accent="#$(grep -o 'accent = argb(0xFF[0-9a-fA-F]*' kit/VeltrinPalette.cpp | head -1 | tail -c 7)"
probe="$build/bench/app/bench_start_probe"
bundle="$build/Quorvel.app/Contents/MacOS/Quorvel"
minimal="$build/bench/app/bench_minimal_window"

measure() { # title colour program -> "ms kb" per round
  for _ in $(seq "$rounds"); do
    env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$probe" "$@"
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

export -f measure median
export rounds probe bundle minimal accent
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  measure Minimal any "$minimal" >/tmp/bench-minimal.$$
  measure Quorvel "$accent" "$bundle" >/tmp/bench-console.$$
  min_ms=$(cut -d" " -f1 /tmp/bench-minimal.$$ | median); min_kb=$(cut -d" " -f2 /tmp/bench-minimal.$$ | median)
  con_ms=$(cut -d" " -f1 /tmp/bench-console.$$ | median); con_kb=$(cut -d" " -f2 /tmp/bench-console.$$ | median)
  rm -f /tmp/bench-minimal.$$ /tmp/bench-console.$$
  echo "start to first drawn window, median of $rounds: minimal ${min_ms} ms, console ${con_ms} ms (ratio $(awk "BEGIN{printf \"%.2f\", $con_ms/$min_ms}"), budget 1.6)"
  echo "resident memory 2 s later, median: minimal ${min_kb} kB, console ${con_kb} kB (ratio $(awk "BEGIN{printf \"%.2f\", $con_kb/$min_kb}"), budget 1.6)"
'
QT_QPA_PLATFORM=offscreen "$build/bench/app/bench_sign_in" 20 | tail -1
echo "budget: sign-in to shell under 300 ms"
