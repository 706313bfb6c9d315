#!/usr/bin/env bash
# Builds the console and the development identity server, starts the server,
# then the console against it; stops the server when the console quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

server=build/devserver/quorvel-devserver
console=build/Quorvel.app/Contents/MacOS/Quorvel
if [ ! -x "$server" ] || [ ! -x "$console" ]; then
  echo "The development identity server and the console are not built yet, so there is nothing to start." >&2
  exit 1
fi

"$server" --seed demo --pki build/dev-pki &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
sleep 1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" "$console"
else
  "$console"
fi
