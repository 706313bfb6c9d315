#!/usr/bin/env bash
# Builds and runs the release-download benchmark against the local HTTPS release host.
# Usage: bench/updater/run.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_updater
QUORVEL_BUILD_DIR="$(cd "$build" && pwd)" "$build/bench/updater/bench_updater"
