#pragma once

#include <QString>

#include <optional>

namespace quorvel::update {

// The updater's working folder: $HOME/Library/Application Support/<bundle id>/update.
QString updateDirFor(const QString &bundleId);

// The bundle that holds the executable at `executablePath`: the path up to the last
// component ending in ".app", when "Contents" and at least one more component follow it.
std::optional<QString> appPathFromExecutable(const QString &executablePath);

// None when this copy can replace itself, else the text to show. The folder that holds
// the bundle is probed by creating, writing and deleting the file `probeName` in it; an
// existing file or link of that name is neither followed nor removed, and counts as a
// problem.
std::optional<QString> installLocationProblem(const std::optional<QString> &appPath,
                                              const QString &probeName);

// ".veltrin-update-probe-<processId>-<random>": a name nobody can plant in advance.
QString probeNameFor(qint64 processId);

} // namespace quorvel::update
