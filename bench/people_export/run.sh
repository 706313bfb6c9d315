#!/usr/bin/env bash
# Builds and runs the people export benchmark against the development server seeded
# with 10,000 people, then 100,000. Usage: bench/people_export/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_people_export
QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" bench/support/at-scale.sh "$build/bench/people_export/bench_people_export"
