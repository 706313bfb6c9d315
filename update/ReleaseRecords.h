#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel::update {

// What the release manifest says of one build. Builds are ordered by `build`.
struct Release {
    QString version;
    qint64 build = 0;
    QString zipUrl;
    QString zipSha256; // 64 lower-case hexadecimal digits
    qint64 zipSize = 0;
    QString notes;

    friend bool operator==(const Release &, const Release &) = default;
};

// Builds below `build` must update.
struct MinimumBuild {
    qint64 build = 0;
    QString reason;
};

struct Withdrawn {
    qint64 build = 0;
    QString reason;
};

// This console's entry in the manifest.
struct AppEntry {
    QString bundleId;
    Release latest;
    std::optional<MinimumBuild> minimum;
    QList<Withdrawn> withdrawn;
};

} // namespace quorvel::update
