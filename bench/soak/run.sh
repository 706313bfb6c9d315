#!/usr/bin/env bash
# Builds and runs the ten-minute soak of the state layer against the development
# server. Usage: bench/soak/run.sh [--long] [build dir] [seconds]
# --long: thirty minutes (not part of CI).
set -euo pipefail
seconds=600
if [ "${1:-}" = --long ]; then
  seconds=1800
  shift
fi
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_soak
QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/soak/bench_soak" "${2:-$seconds}"
