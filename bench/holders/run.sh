#!/usr/bin/env bash
# "Who holds this" over a role held by 2,000 of 10,000 people: the list with every
# grant read against the same reads made straight through the API, and the longest
# time the UI thread is kept busy meanwhile. Usage: bench/holders/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_holders quorvel-devserver quorvel-devadmin >/dev/null
QT_QPA_PLATFORM=offscreen QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/holders/bench_holders"
