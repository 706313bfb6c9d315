#!/usr/bin/env bash
# Publishes a release of a bundle into a release folder that a host serves as it is:
# records the bundle's file digests, zips it, and writes the signed manifest.
# Usage: publish-release.sh TOOLS_DIR KEY_FILE BUNDLE OUT_DIR URL_BASE VERSION BUILD SEQ [NOTES [MIN_BUILD MIN_REASON]]
#   TOOLS_DIR  the build's folder of veltrin-release and the platform tool stand-ins
#              (build/tools/release and build/macos-standins), separated by ":"
#   KEY_FILE   the release signing key (32-byte seed; never in the repository)
#   URL_BASE   where OUT_DIR is served, e.g. https://127.0.0.1:9443
# Writes OUT_DIR/quorvel-BUILD.zip and OUT_DIR/manifest.json.
set -euo pipefail
tools=${1:?tools folders}
key=${2:?key file}
bundle=${3:?bundle}
out=${4:?output folder}
base=${5:?URL base}
version=${6:?version}
build=${7:?build}
seq=${8:?sequence number}
shift 8
release_tool=${tools%%:*}/veltrin-release
standins=${tools#*:}

mkdir -p "$out"
out=$(cd "$out" && pwd)
zip_name="quorvel-$build.zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$bundle" "$work/Quorvel.app"
if [ "$(uname)" = Darwin ]; then
  /usr/bin/codesign --verify --deep --strict "$work/Quorvel.app"
  /usr/bin/ditto -c -k --keepParent "$work/Quorvel.app" "$out/$zip_name"
else
  "$standins/codesign" --sign - "$work/Quorvel.app"
  rm -f "$out/$zip_name"
  (cd "$work" && zip -qry -X "$out/$zip_name.tmp" Quorvel.app)
  mv "$out/$zip_name.tmp" "$out/$zip_name"
fi
entry=$("$release_tool" entry "$out/$zip_name" "$base/$zip_name" "$version" "$build" "$@")
printf '{"schema":1,"seq":%d,"apps":{"quorvel":%s}}' "$seq" "$entry" > "$work/payload.json"
"$release_tool" sign "$key" "$work/payload.json" > "$out/manifest.json.tmp"
mv "$out/manifest.json.tmp" "$out/manifest.json"
echo "published build $build (seq $seq) to $out"
