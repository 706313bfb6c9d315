/*
 * Builds the text of the swap script by filling three placeholders in a raw string: two tool
 * paths, quoted for the shell, and a probe count. The script waits for the process to end, moves
 * the current bundle aside and copies the new one into its place; if the copy fails, it moves the
 * old one back.
 */
#include "update/HelperScript.h"

namespace quorvel::update {

QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toUtf8();
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray helperScript(const ToolPaths &tools, int probes)
{
    QByteArray script = R"(#!/bin/sh
# Veltrin in-app update helper: swaps the application bundle once the app has quit.
pid=$1
cur=$2
new=$3
prev=$4
opener=${5:-/usr/bin/open}
log=${6:-/dev/null}
ditto=@DITTO@
xattr=@XATTR@
exec >>"$log" 2>&1

say() {
  printf '%s\n' "$1"
}

restore() {
  say "restoring the previous app: $1"
  rm -rf -- "$cur"
  if [ -e "$cur" ] || [ -L "$cur" ] || ! mv -- "$prev/$name" "$cur"; then
    say "cannot put the previous app back; it stays in $prev/$name"
    exit 1
  fi
  "$opener" "$cur"
  exit 1
}

say "== $(date) helper start pid=$pid cur=$cur new=$new"
name=${cur##*/}

probes=0
while kill -0 "$pid" 2>/dev/null; do
  probes=$((probes + 1))
  if [ "$probes" -ge @PROBES@ ]; then
    say "app still running after 60 s; nothing changed"
    exit 2
  fi
  sleep 0.1
done

if ! mkdir -p -- "$prev"; then
  say "cannot create $prev"
  "$opener" "$cur"
  exit 1
fi

rm -rf -- "${prev:?}/${name:?}"
if ! mv -- "$cur" "$prev/$name"; then
  say "cannot move the current app; nothing changed"
  rm -rf -- "${prev:?}/${name:?}"
  "$opener" "$cur"
  exit 1
fi

if ! "$ditto" "$new" "$cur"; then
  restore "ditto failed"
fi
if [ ! -f "$cur/Contents/Info.plist" ]; then
  restore "the copy has no Info.plist"
fi

"$xattr" -dr com.apple.quarantine "$cur" || true

rm -rf -- "$new"
say "swapped; opening"
"$opener" "$cur"
say "== done"
)";
    script.replace("@DITTO@", shellQuoted(tools.ditto));
    script.replace("@XATTR@", shellQuoted(tools.xattr));
    // Goes in bare, since the script uses it as a number after -ge.
    script.replace("@PROBES@", QByteArray::number(probes));
    return script;
}

} // namespace quorvel::update
