#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, runs and tests with.
# Quick when everything is already there; needs root otherwise.
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qcoro-qt6-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  qtkeychain-qt6-dev nlohmann-json3-dev libsodium-dev libqrencode-dev libssl-dev
  clang libclang-rt-14-dev
  openssl xvfb xauth fonts-dejavu-core
  gnome-keyring dbus-x11 libsecret-tools
  oathtool zbar-tools imagemagick unzip zip shellcheck
  libx11-dev xdotool x11-utils
  at-spi2-core python3-pyatspi dbus-daemon iproute2
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
