#pragma once

#include "state/BaseStore.h"
#include "state/ExportProgress.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>

namespace quorvel {
class FileService;
}

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

struct AuditFilters {
    std::optional<QString> person;
    std::optional<QString> appId;
    std::optional<QString> action;
    std::optional<QDateTime> since;
    std::optional<QDateTime> until;
    // Both time bounds become none; the given since and until are ignored.
    bool clearTimes = false;
};

// The outcome of an export: the server's info (empty when it sent none), where the
// file went (none when the save panel or the stream was cancelled, and nothing was
// written), and the SHA-256 of the bytes written, in lower-case hex.
struct ExportReceipt {
    v1::ExportAuditInfo info;
    std::optional<QString> path;
    QString writtenSha256;

    // The file holds what the server says it sent.
    bool matches() const { return writtenSha256 == QString::fromStdString(info.sha256()).toLower(); }
};

// Audit entries (filtered, paged) and the export of the filtered trail.
class AuditStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    static constexpr int pageSize = 100;

    const QList<v1::AuditEntry> &entries() const { return m_entries; }
    const std::optional<QString> &nextPageToken() const { return m_nextPageToken; }
    const QString &person() const { return m_person; }
    const QString &appId() const { return m_appId; }
    const QString &action() const { return m_action; }
    const std::optional<QDateTime> &since() const { return m_since; }
    const std::optional<QDateTime> &until() const { return m_until; }

    // Replaces the given filters only; loads nothing, notifies nobody.
    void setFilters(AuditFilters filters);

    QCoro::Task<> reload(ReloadOptions options = {}) override;
    QCoro::Task<> loadMore();
    // Asks `files` for the file first, then streams the filtered trail from the server into
    // memory, counting in `progress`, and writes it there once it is whole. Stream failures
    // raise ApiError, a failed write FileSaveError; neither leaves a file.
    QCoro::Task<ExportReceipt> exportAudit(v1::ExportFormat format, const FileService &files,
                                           std::shared_ptr<ExportProgress> progress);

private:
    v1::ListAuditRequest listRequest(const QString &pageToken) const;
    QCoro::Task<> fetch();

    QList<v1::AuditEntry> m_entries;
    std::optional<QString> m_nextPageToken;
    QString m_person;
    QString m_appId;
    QString m_action;
    std::optional<QDateTime> m_since;
    std::optional<QDateTime> m_until;
};

} // namespace quorvel::state
