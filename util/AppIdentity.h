#pragma once

#include <QString>

namespace quorvel {

// The build's own identity. Builds are compared by `build` only.
struct AppIdentity {
    QString id;
    QString name;
    QString bundleId;
    QString version;
    int build = 0;
    QString channel;

    // This build, with the build number from the build settings.
    static const AppIdentity &current();

    // "quorvel/1.0.0+10": the value of the app header sent with every call.
    QString appHeader() const;
    // "Quorvel 1.0.0 macOS": the user agent of every call.
    QString userAgent() const;
    // "Version 1.0.0 Beta (10)": how the build presents itself to people.
    QString label() const;
};

} // namespace quorvel
