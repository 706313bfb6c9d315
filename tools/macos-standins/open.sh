#!/bin/sh
# Stand-in for the platform's opener: starts the bundle's executable, named by its
# Info.plist, detached from the caller.
#   open BUNDLE
set -u
bundle=${1:?usage: open BUNDLE}
here=$(dirname -- "$0")
name=$("$here/plutil" -extract CFBundleExecutable raw -o - "$bundle/Contents/Info.plist") || exit 1
case $name in
*/* | *..* | . | '')
  echo "open: refusing the executable name $name" >&2
  exit 1
  ;;
esac
executable="$bundle/Contents/MacOS/$name"
if [ ! -x "$executable" ]; then
  echo "open: cannot run $executable" >&2
  exit 1
fi
nohup setsid -- "$executable" </dev/null >/dev/null 2>&1 &
exit 0
