#!/usr/bin/env bash
# The Apps section's access matrix against the development server seeded with
# 10,000 people: drawing the matrix answer, narrowing it to one app, widening it
# to inactive people, scrolling, and the longest time the UI thread is kept busy.
# Usage: bench/apps/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_apps quorvel-devserver quorvel-devadmin >/dev/null
QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" bench/support/at-scale.sh "$build/bench/apps/bench_apps"
