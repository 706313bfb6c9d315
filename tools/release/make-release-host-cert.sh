#!/usr/bin/env bash
# Makes the release host's certificate for 127.0.0.1 and localhost, signed by the CA in
# CA_DIR (ca.crt, ca.key, as tools/make-dev-certs.sh writes them).
# Usage: make-release-host-cert.sh CA_DIR OUT_DIR
# Writes release-host.crt and release-host.key into OUT_DIR (never into the source tree).
set -euo pipefail
ca=${1:?CA folder}
out=${2:?output folder}
mkdir -p "$out"
cd "$out"
umask 077
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout release-host.key -out release-host.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' > release-host.ext
openssl x509 -req -in release-host.csr -CA "$ca/ca.crt" -CAkey "$ca/ca.key" -CAcreateserial \
  -CAserial release-host.srl -out release-host.crt -days 825 -extfile release-host.ext 2>/dev/null
rm -f release-host.csr release-host.ext release-host.srl
chmod 644 release-host.crt
