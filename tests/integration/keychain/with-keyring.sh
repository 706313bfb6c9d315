#!/usr/bin/env bash
# Runs a command in a private D-Bus session with its own unlocked gnome-keyring
# and a throwaway HOME, so that no real keyring is ever touched. Works as root
# and without a desktop session.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
# The keyring's password protects nothing worth keeping: a fresh random one.
password=$(head -c 18 /dev/urandom | base64)
dbus-run-session -- bash -c '
  printf %s "$1" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  daemon=$!
  shift
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  exit "$status"' bash "$password" "$@"
