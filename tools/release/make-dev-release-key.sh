#!/usr/bin/env bash
# Makes the development release signing key in OUT_DIR (never in the source tree) and
# prints its public key as standard base64, for QUORVEL_MANIFEST_KEY_APPS_1.
# Usage: make-dev-release-key.sh OUT_DIR
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
chmod 700 "$out"
umask 077
if [ ! -f "$out/release-key.seed" ]; then
  openssl rand 32 > "$out/release-key.seed.tmp"
  mv "$out/release-key.seed.tmp" "$out/release-key.seed"
fi
# The seed as an Ed25519 private key (PKCS #8 DER), then the raw public key's 32 bytes.
{ printf '\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20'; cat "$out/release-key.seed"; } |
  openssl pkey -inform DER -pubout -outform DER | tail -c 32 | base64
