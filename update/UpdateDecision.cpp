/*
 * Works out the update decision from its arguments alone and keeps no state between calls; the
 * short overload only adds the running build's number. mandatoryReason() settles whether the
 * update is forced, while decide() looks separately for a newer release. An update can therefore
 * be mandatory with no release to install.
 */
#include "update/UpdateDecision.h"

#include "util/AppIdentity.h"

namespace quorvel::update {

namespace {

// The order decides which text is shown: manifest minimum, withdrawal, server minimum, refusal.
// For build 41 with a manifest minimum of 42 and a server minimum of 45, the manifest's reason
// wins, or the text naming 42 when that reason is empty.
std::optional<QString> mandatoryReason(const std::optional<AppEntry> &entry,
                                       std::optional<qint64> serverMinimum,
                                       const std::optional<QString> &refusal, qint64 thisBuild)
{
    const QString build = QString::number(thisBuild);
    // The comparison is strict: a minimum of 41 does not force build 41.
    if (entry && entry->minimum && entry->minimum->build > thisBuild) {
        if (!entry->minimum->reason.isEmpty())
            return entry->minimum->reason;
        return QStringLiteral("This version is no longer supported (build %1, minimum %2).")
            .arg(build, QString::number(entry->minimum->build));
    }
    if (entry) {
        // Should a build be listed twice, its first record supplies the reason.
        for (const Withdrawn &withdrawn : entry->withdrawn) {
            if (withdrawn.build != thisBuild)
                continue;
            if (!withdrawn.reason.isEmpty())
                return withdrawn.reason;
            return QStringLiteral("This version (build %1) has been withdrawn.").arg(build);
        }
    }
    if (serverMinimum && *serverMinimum > thisBuild)
        return QStringLiteral("The server requires build %1 or newer (this is build %2).")
            .arg(QString::number(*serverMinimum), build);
    // A refusal that is present but empty still forces the update; only the wording falls back to
    // a general one.
    if (refusal)
        return refusal->isEmpty() ? QStringLiteral("The server refused this version.") : *refusal;
    return std::nullopt;
}

} // namespace

UpdateDecision decide(const std::optional<AppEntry> &entry, std::optional<qint64> serverMinimum,
                      const std::optional<QString> &refusal, qint64 thisBuild)
{
    std::optional<Release> offered;
    // An equal or lower build in the manifest is not offered, so a newer local build is never
    // asked to go back.
    if (entry && entry->latest.build > thisBuild)
        offered = entry->latest;
    if (auto reason = mandatoryReason(entry, serverMinimum, refusal, thisBuild))
        return {UpdateNeed::mandatory, std::move(*reason), std::move(offered)};
    if (!offered)
        return {};
    return {UpdateNeed::optional, {}, std::move(offered)};
}

UpdateDecision decide(const std::optional<AppEntry> &entry, std::optional<qint64> serverMinimum,
                      const std::optional<QString> &refusal)
{
    return decide(entry, serverMinimum, refusal, AppIdentity::current().build);
}

} // namespace quorvel::update
