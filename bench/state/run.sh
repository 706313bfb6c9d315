#!/usr/bin/env bash
# Builds and runs the state-layer benchmark against the development server.
# Usage: bench/state/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_state
QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" bench/support/at-scale.sh "$build/bench/state/bench_state"
