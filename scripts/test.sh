#!/usr/bin/env bash
# Builds the normal, the sanitizer and the fuzzing configuration and runs every test in
# the first two; the fuzzers replay their corpora and fuzz for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# Clones in other folders share compiled objects through ccache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

configure() { # dir, extra args
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# Address and undefined sanitizers with leak detection over every test. Only third-party
# leaks are suppressed (tests/sanitizers/lsan.supp).
[ -f build-asan/build.ninja ] || cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The fuzzers: clang with libFuzzer, address and undefined sanitizers; each replays its
# corpus and fuzzes for a short while.
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target manifest seq_store zip_entry_path \
  saved_session server_signals otpauth access_matrix api_error
(cd build-fuzz && ctest -L '^fuzz$' --output-on-failure)

# The updater's end-to-end test needs a build that trusts the development release key.
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON -DQUORVEL_DEV_RELEASE_KEY=ON
cmake --build build -j "$jobs"
cd build && ctest -j "$jobs" -LE '^fuzz$' --output-on-failure
