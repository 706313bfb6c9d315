#!/usr/bin/env bash
# Builds and runs the ten-minute soak of the state layer against the development
# server. Usage: bench/soak/run.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_soak
QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/soak/bench_soak" "${2:-600}"
