#pragma once

#include <QString>

namespace quorvel::update {

// The command-line tools the installer and its helper run, by absolute path. On the
// console's own platform they are the system's; elsewhere the project's stand-ins.
struct ToolPaths {
    QString ditto;
    QString xattr;
    QString plutil;
    QString codesign;
    QString chmod;
    QString sh;
    QString open;

    static ToolPaths platform();
    // The stand-ins in `folder` (tests build bundles with them).
    static ToolPaths standIns(const QString &folder);
};

} // namespace quorvel::update
