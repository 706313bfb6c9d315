#!/usr/bin/env bash
# Builds the console and the development identity server, starts the server,
# then the console against it; stops the server when the console quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

server=build/devserver/quorvel-devserver
devadmin="$PWD/build/devserver/quorvel-devadmin"
console=build/Quorvel.app/Contents/MacOS/Quorvel
if [ ! -x "$server" ]; then
  echo "The development identity server is not built yet, so there is nothing to start." >&2
  exit 1
fi

if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
  admin_dir="$XDG_RUNTIME_DIR/quorvel-devserver"
else
  admin_dir="/tmp/quorvel-devserver-$(id -u)"
fi
server_out=$(mktemp)
"$server" --seed demo --pki build/dev-pki --admin-dir "$admin_dir" >"$server_out" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; rm -f "$server_out"' EXIT
for _ in $(seq 150); do
  grep -q '^listening on ' "$server_out" && break
  kill -0 "$server_pid" 2>/dev/null || { echo "The development identity server did not start." >&2; exit 1; }
  sleep 0.1
done
grep -q '^listening on ' "$server_out" || { echo "The development identity server did not start in time." >&2; exit 1; }

password=$("$devadmin" --admin-dir "$admin_dir" credentials admin | sed -n 's/^password: //p')
echo
echo "Sign in as admin, password: $password"
echo "The six-digit code follows below and changes every 30 seconds."
echo
# A fresh code at the start of every 30-second period, while the console runs.
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  while kill -0 "$server_pid" 2>/dev/null; do
    code=$("$devadmin" --admin-dir "$admin_dir" totp admin 2>/dev/null) || break
    now=$(date +%s)
    echo "Code for admin: $code (until $(date -d "@$(((now / 30 + 1) * 30))" +%H:%M:%S))"
    sleep $((30 - now % 30)) &
    sleeper=$!
    wait "$sleeper"
  done
) &
codes_pid=$!
trap 'kill "$codes_pid" 2>/dev/null; kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; rm -f "$server_out"' EXIT

if [ ! -x "$console" ]; then
  echo "The console is not built yet; the server keeps running until you press Ctrl-C." >&2
  wait "$server_pid"
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" "$console"
else
  "$console"
fi
