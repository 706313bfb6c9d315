#pragma once

#include "update/ToolPaths.h"

#include <QByteArray>

namespace quorvel::update {

// The text of the helper that swaps the bundle once the console has quit. It depends on
// the tool table alone: every path it works on reaches it as a positional argument
//   1 process id, 2 current bundle, 3 new bundle, 4 previous folder, 5 opener, 6 log
// It copies the new bundle beside the current one, checks the copy's signature, swaps
// the two by renames and keeps the replaced one in the previous folder; a helper killed
// on the way leaves hidden ".<name>.update-*" folders beside the bundle, which the next
// one finishes or undoes before anything else. It runs every tool by absolute path.
// `probes` is how many times it looks, 0.1 s apart, for the console to be gone; only
// tests pass another number than the 600 of 60 seconds.
QByteArray helperScript(const ToolPaths &tools, int probes = 600);

// `text` in single quotes for the shell, whatever it holds.
QByteArray shellQuoted(const QString &text);

} // namespace quorvel::update
