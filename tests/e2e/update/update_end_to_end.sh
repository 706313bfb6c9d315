#!/usr/bin/env bash
# The real console updates itself: a copy of the build's bundle (build 10) runs from a
# folder of its own against a local HTTPS release host that offers build 11 as a
# mandatory update. The blocking screen puts the keyboard on "Update now"; a Return key
# starts the download, the check and the hand-off; the console quits and the helper
# starts build 11 in its place. Then a tampered zip: the console refuses it and build 10
# stays in place, untouched.
# Runs in a network of its own, where the console's built-in manifest address
# (127.0.0.1:9443) is free.
# Usage: update_end_to_end.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
source=$(cd "${2:?source folder}" && pwd)
if [ "${QUORVEL_E2E_OWN_NETWORK:-}" != 1 ]; then
  export QUORVEL_E2E_OWN_NETWORK=1
  # shellcheck disable=SC2016 # expanded by the inner shell
  exec unshare --map-root-user --net sh -c 'ip link set lo up && exec "$0" "$@"' bash "$0" "$build" "$source"
fi

fail() {
  echo "FAIL: $*"
  [ -f "$home/Library/Application Support/com.veltrin.quorvel/update/helper.log" ] &&
    sed 's/^/  helper.log: /' "$home/Library/Application Support/com.veltrin.quorvel/update/helper.log"
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A console the helper started after the last look (slow under the sanitizers) goes too.
  pkill -f "^$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

standins="$build/macos-standins"
plist_build() { "$standins/plutil" -extract CFBundleVersion raw -o - "$1/Contents/Info.plist"; }

# The display.
display=
for n in $(seq 70 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
done
[ -n "$display" ] || fail "no free X display"
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

# The installed copy (build 10) and the release of build 11: the same program, labelled 11.
home="$work/home"
apps="$work/Applications $(printf 'with spaces')"
mkdir -p "$home" "$apps" "$work/release"
cp -a "$build/Quorvel.app" "$apps/Quorvel.app"
[ "$(plist_build "$apps/Quorvel.app")" = 10 ] || fail "the build's bundle is not build 10"
cp -a "$build/Quorvel.app" "$work/Quorvel-11.app"
sed -i 's|<string>10</string>|<string>11</string>|' "$work/Quorvel-11.app/Contents/Info.plist"
[ "$(plist_build "$work/Quorvel-11.app")" = 11 ] || fail "cannot label the release build 11"
"$source/tools/release/publish-release.sh" "$build/tools/release:$standins" "$build/dev-release/release-key.seed" \
  "$work/Quorvel-11.app" "$work/release" https://127.0.0.1:9443 1.0.1 11 5 "Faster." 11 "Build 10 is retired." \
  >/dev/null

"$build/tools/release/veltrin-release-host" --root "$work/release" --cert "$build/dev-pki/release-host.crt" \
  --key "$build/dev-pki/release-host.key" --port 9443 >"$work/host.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "release host on" "$work/host.out" && break; sleep 0.1; done

update_dir="$home/Library/Application Support/com.veltrin.quorvel/update"

# Starts the installed console; its process id in $console.
start_console() {
  HOME="$home" "$apps/Quorvel.app/Contents/MacOS/Quorvel" >"$work/console.out" 2>&1 &
  console=$!
  pids+=("$console")
}

# Presses Return in the console's window every second while it runs, for at most $1 seconds.
press_return_while_running() {
  for _ in $(seq "$1"); do
    kill -0 "$console" 2>/dev/null || return 0
    window=$(xdotool search --pid "$console" --onlyvisible --name Quorvel 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      xdotool key --clearmodifiers Return 2>/dev/null || true
    fi
    sleep 1
  done
}

# 1. The update goes through.
start_console
sleep 3
press_return_while_running 60
kill -0 "$console" 2>/dev/null && fail "the console did not quit for the update"
wait "$console" || fail "the console did not quit with status 0"
new_console=
for _ in $(seq 150); do
  new_console=$(pgrep -f -x "$apps/Quorvel.app/Contents/MacOS/Quorvel" | head -n 1 || true)
  [ -n "$new_console" ] && break
  sleep 0.1
done
[ -n "$new_console" ] || fail "build 11 was not started"
pids+=("$new_console")
[ "$(plist_build "$apps/Quorvel.app")" = 11 ] || fail "the installed bundle is not build 11"
[ "$(plist_build "$update_dir/previous/Quorvel.app")" = 10 ] || fail "build 10 is not kept in previous"
tail -n 1 "$update_dir/helper.log" | grep -qx "== done" || fail "the helper did not finish"
"$standins/codesign" --verify --deep --strict "$apps/Quorvel.app" || fail "the installed bundle fails its digests"
kill "$new_console"
echo "PASS: build 10 downloaded, checked and handed off; build 11 runs from the same place"

# 2. A tampered zip: refused, and the installed copy stays as it is.
rm -rf "$apps/Quorvel.app" "$update_dir"
cp -a "$build/Quorvel.app" "$apps/Quorvel.app"
"$standins/codesign" --sign - "$apps/Quorvel.app" # to tell afterwards that nothing changed
printf 'x' | dd of="$work/release/quorvel-11.zip" bs=1 seek=200 conv=notrunc 2>/dev/null
start_console
sleep 3
press_return_while_running 8
kill -0 "$console" 2>/dev/null || fail "the console quit on a tampered update"
[ "$(plist_build "$apps/Quorvel.app")" = 10 ] || fail "the installed bundle changed"
"$standins/codesign" --verify --deep --strict "$apps/Quorvel.app" || fail "the installed bundle was touched"
for kept in quorvel-11.zip quorvel-11.zip.part staging helper.sh; do
  [ ! -e "$update_dir/$kept" ] || fail "the tampered download left $kept"
done
[ "$(grep -c '^GET /quorvel-11.zip$' "$work/host.out")" = 2 ] || fail "the console did not try the tampered update"
kill "$console"
echo "PASS: the tampered zip was discarded and build 10 stays"
