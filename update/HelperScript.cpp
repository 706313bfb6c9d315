/*
 * Produces the shell text that replaces the app bundle after the app exits. The script is one
 * fixed template with four marks: helperScript fills three with tool paths passed through
 * shellQuoted and the fourth with the probe limit. When run, it first settles an earlier swap,
 * then waits for the process to end, copies and checks the new bundle, and only then renames. That
 * order matters, because nothing at the install path is touched until the checked copy stands
 * ready beside it.
 */
#include "update/HelperScript.h"

namespace quorvel::update {

// Within single quotes the shell takes each character literally except the single quote, so that
// is the only one needing treatment. Empty text becomes a pair of quotes, which the shell still
// reads as one empty word.
QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toUtf8();
    // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes 'it'\''s'
    // once the outer quotes are on.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray helperScript(const ToolPaths &tools, int probes)
{
    // The installed bundle is only ever renamed, never written into: the new one is
    // copied and checked beside it under a temporary name first, so that a helper killed
    // at any point leaves a whole bundle at the install path (but for the instant
    // between the two renames), and the next helper finishes or undoes what it finds.
    QByteArray script = R"SH(#!/bin/sh
# Veltrin in-app update helper: swaps the application bundle once the app has quit.
pid=$1
cur=$2
new=$3
prev=$4
opener=${5:-/usr/bin/open}
log=${6:-/dev/null}
ditto=@DITTO@
xattr=@XATTR@
codesign=@CODESIGN@
exec >>"$log" 2>&1
# A logout or a closed terminal does not stop a swap half way.
trap '' HUP INT TERM

say() {
  printf '%s\n' "$1"
}

# A path as one log line: control characters and backslashes written as escapes.
esc() {
  printf '%s.' "$1" | /usr/bin/awk '
    BEGIN { for (i = 1; i < 32; i++) ctl[sprintf("%c", i)] = sprintf("\\x%02x", i); ctl["\\"] = "\\\\" }
    {
      if (NR > 1) out = out "\\x0a"
      n = length($0)
      for (i = 1; i <= n; i++) { c = substr($0, i, 1); out = out ((c in ctl) ? ctl[c] : c) }
    }
    END { printf "%s", substr(out, 1, length(out) - 1) }'
}

name=${cur##*/}
folder=${cur%/*}
copying="$folder/.$name.update-copying"
ready="$folder/.$name.update-ready"
outgoing="$folder/.$name.update-outgoing"

# Keeps the bundle that was replaced, as the previous one.
keep_outgoing() {
  /bin/rm -rf -- "${prev:?}/${name:?}"
  if ! /bin/mv -- "$outgoing" "$prev/$name"; then
    say "cannot keep the previous app in $(esc "$prev")"
    /bin/rm -rf -- "$outgoing"
  fi
}

say "== $(/bin/date) helper start pid=$pid cur=$(esc "$cur") new=$(esc "$new")"

# An earlier helper's unfinished swap: finished when the checked copy is in place,
# undone otherwise.
/bin/rm -rf -- "$copying"
if [ ! -e "$cur" ] && [ ! -L "$cur" ]; then
  if [ -d "$ready" ] && /bin/mv -- "$ready" "$cur"; then
    say "recovered: finished an earlier swap"
  elif [ -d "$outgoing" ] && /bin/mv -- "$outgoing" "$cur"; then
    say "recovered: undid an earlier swap"
  fi
fi
/bin/rm -rf -- "$ready"
if [ -d "$outgoing" ]; then
  /bin/mkdir -p -- "$prev" && keep_outgoing
  say "recovered: kept the app an earlier swap replaced"
fi

probes=0
while kill -0 "$pid" 2>/dev/null; do
  probes=$((probes + 1))
  if [ "$probes" -ge @PROBES@ ]; then
    say "app still running after 60 s; nothing changed"
    exit 2
  fi
  /bin/sleep 0.1
done

discard() {
  say "$1; nothing changed"
  /bin/rm -rf -- "$copying"
  "$opener" "$cur"
  exit 1
}

if [ ! -d "$new" ]; then
  discard "no app to install"
fi
if ! /bin/mkdir -p -- "$prev"; then
  discard "cannot create $(esc "$prev")"
fi
if ! "$ditto" "$new" "$copying"; then
  discard "ditto failed"
fi
if [ ! -f "$copying/Contents/Info.plist" ]; then
  discard "the copy has no Info.plist"
fi
if ! "$codesign" --verify --deep --strict "$copying"; then
  discard "the copy failed its signature check"
fi
"$xattr" -dr com.apple.quarantine "$copying" || true
/bin/rm -rf -- "$ready"
if [ -e "$outgoing" ] || ! /bin/mv -- "$copying" "$ready"; then
  discard "cannot set the copy aside"
fi
say "copied and checked"

if ! /bin/mv -- "$cur" "$outgoing"; then
  /bin/rm -rf -- "$ready"
  say "cannot move the current app; nothing changed"
  "$opener" "$cur"
  exit 1
fi
if ! /bin/mv -- "$ready" "$cur"; then
  /bin/mv -- "$outgoing" "$cur"
  /bin/rm -rf -- "$ready"
  say "cannot put the new app in place; nothing changed"
  "$opener" "$cur"
  exit 1
fi
say "new app in place"

keep_outgoing
/bin/rm -rf -- "$new"
say "swapped; opening"
"$opener" "$cur"
say "== done"
)SH";
    // The marks stand bare in the template because the quotes come with the value; a path with
    // spaces thus stays one word in the assignment.
    script.replace("@DITTO@", shellQuoted(tools.ditto));
    script.replace("@XATTR@", shellQuoted(tools.xattr));
    script.replace("@CODESIGN@", shellQuoted(tools.codesign));
    // Needs no quoting, being a plain decimal number. The script counts a look before comparing,
    // so 600 allows 599 sleeps of 0.1 s, about 59.9 s, while 1 gives up at the first look that
    // finds the process alive.
    script.replace("@PROBES@", QByteArray::number(probes));
    return script;
}

} // namespace quorvel::update
