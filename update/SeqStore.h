#pragma once

#include "update/Manifest.h"

#include <QString>

namespace quorvel::update {

// The highest manifest sequence number accepted so far, kept in "seq.json" in the
// updater's folder, so that an older manifest is never taken after a newer one.
class SeqStore {
public:
    explicit SeqStore(QString dir);

    // 0 when the file is missing or holds anything but {"seq": <integer>}.
    qint64 highest() const;
    // Raises the stored number to `seq`, never lowers it. Throws std::runtime_error
    // when the file cannot be written.
    void accept(qint64 seq) const;

    QString filePath() const;

private:
    QString m_dir;
};

// Admits a verified manifest: refuses one older than the stored sequence number,
// reads this console's entry (none when it has none) and only then stores the number.
std::optional<AppEntry> admitManifest(const Manifest &manifest, const SeqStore &store);

} // namespace quorvel::update
