#!/usr/bin/env bash
# Builds and runs the VeltrinTable benchmark (offscreen). Usage: bench/kit/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_kit_table
QT_QPA_PLATFORM=offscreen "$build/bench/kit/bench_kit_table"
