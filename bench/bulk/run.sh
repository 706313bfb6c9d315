#!/usr/bin/env bash
# Builds and runs the bulk change benchmark: 1,000 people disabled at once from the People
# screen against the development server on loopback. Usage: bench/bulk/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_bulk
QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/bulk/bench_bulk"
