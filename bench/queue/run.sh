#!/usr/bin/env bash
# Builds and runs the approver's queue benchmark against the development server.
# Usage: bench/queue/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_queue
QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/queue/bench_queue"
