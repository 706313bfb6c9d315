#!/usr/bin/env bash
# Start of the real bundle to its login screen drawn, and its resident memory
# 2 s later, against a minimal Qt Widgets window started the same way on the
# same virtual display; then sign-in to the shell with its first data.
# Usage: bench/app/run.sh [rounds]   (from the repository root, after a build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

if [ "${1:-}" != --on-display ]; then
  rounds=${1:-10}
  cmake --build "$build" --target quorvel_host bench_minimal_window bench_start_probe bench_sign_in >/dev/null
  # xvfb-run runs its command through sh, so the measuring half is this script again.
  xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" --on-display "$rounds"
  QT_QPA_PLATFORM=offscreen "$build/bench/app/bench_sign_in" 20 | grep -av '^devserver'
  exit "${PIPESTATUS[0]}"
fi

rounds=$2
accent="#$(grep -o 'accent = argb(0xFF[0-9a-fA-F]*' kit/VeltrinPalette.cpp | head -1 | tail -c 7)"
probe="$build/bench/app/bench_start_probe"

measure() { # title colour program -> "ms kb" per round
  for _ in $(seq "$rounds"); do
    env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$probe" "$@" 2>/dev/null
  done
}
median() { sort -n | awk '{a[NR]=$1} END {m=int((NR+1)/2); if (NR%2) print a[m]; else print (a[m]+a[m+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

minimal=$(measure Minimal any "$build/bench/app/bench_minimal_window")
console=$(measure Quorvel "$accent" "$build/Quorvel.app/Contents/MacOS/Quorvel")
min_ms=$(cut -d" " -f1 <<<"$minimal" | median); min_kb=$(cut -d" " -f2 <<<"$minimal" | median)
con_ms=$(cut -d" " -f1 <<<"$console" | median); con_kb=$(cut -d" " -f2 <<<"$console" | median)
echo "start to first drawn window, median of $rounds: minimal $min_ms ms, console $con_ms ms (ratio $(ratio "$con_ms" "$min_ms"), budget 1.3)"
echo "resident memory 2 s later, median: minimal $min_kb kB, console $con_kb kB (ratio $(ratio "$con_kb" "$min_kb"), budget 1.3)"
verdict() { awk -v r="$1" 'BEGIN {print (r <= 1.3 ? "ok" : "MISSED")}'; }
r=$(ratio "$con_ms" "$min_ms"); printf 'figure\tapp: start to first frame, console / minimal window\t%s\t<= 1.3\t%s\n' "$r" "$(verdict "$r")"
r=$(ratio "$con_kb" "$min_kb"); printf 'figure\tapp: resident memory 2 s after start, console / minimal\t%s\t<= 1.3\t%s\n' "$r" "$(verdict "$r")"
