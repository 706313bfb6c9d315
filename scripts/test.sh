#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs every test.
# The sanitizer build runs the unit and component tests; the normal build runs all.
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

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_WERROR=ON
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest -L '^(unit|component)$' -j "$jobs" --output-on-failure)
unset ASAN_OPTIONS UBSAN_OPTIONS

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
