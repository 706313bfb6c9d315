#!/usr/bin/env bash
# Builds and runs the kit benchmarks, the table and the picker (offscreen). Usage: bench/kit/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_kit_table bench_kit_picker
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/kit/bench_kit_table" || status=1
QT_QPA_PLATFORM=offscreen "$build/bench/kit/bench_kit_picker" || status=1
exit $status
