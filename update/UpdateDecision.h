#pragma once

#include "update/ReleaseRecords.h"

#include <QString>

#include <optional>

namespace quorvel::update {

enum class UpdateNeed { none, optional, mandatory };

struct UpdateDecision {
    UpdateNeed need = UpdateNeed::none;
    QString reason; // empty unless mandatory
    std::optional<Release> release;

    friend bool operator==(const UpdateDecision &, const UpdateDecision &) = default;
};

// Combines the manifest's entry for this console (none before a manifest was
// accepted), the server's last minimum build and its last refusal of this build
// into one decision. The first reason that applies makes the update mandatory;
// a release is offered only when it is newer than `thisBuild`.
UpdateDecision decide(const std::optional<AppEntry> &entry, std::optional<qint64> serverMinimum,
                      const std::optional<QString> &refusal, qint64 thisBuild);

// The same for this build.
UpdateDecision decide(const std::optional<AppEntry> &entry, std::optional<qint64> serverMinimum,
                      const std::optional<QString> &refusal);

} // namespace quorvel::update
