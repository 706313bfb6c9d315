#pragma once

#include "state/BaseStore.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// What an approver reads about the person a request is for.
struct PersonContext {
    v1::GetPersonResponse person;
    // Newest first, at most recentEntries.
    QList<v1::AuditEntry> recent;
};

// Every approval request, read whole in pages up to about maxRequests; the
// screens filter it locally.
class ApprovalsStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    // Paging stops after the page that brings the count to this or more.
    static constexpr int maxRequests = 1000;

    const QList<v1::ApprovalRequest> &requests() const { return m_requests; }
    QList<v1::ApprovalRequest> pending() const;
    QList<v1::ApprovalRequest> closed() const;
    // The pending requests the signed-in user may decide now, as the server judges it.
    QList<v1::ApprovalRequest> awaitingMe() const;
    bool awaits(const QString &id) const { return m_awaitingIds.contains(id); }

    // Whether Approvals lists only what awaits the user; the choice lasts as long as the
    // store, which is the sign-in.
    bool awaitingOnly() const { return m_awaitingOnly; }
    void setAwaitingOnly(bool only);

    void setAfterChange(std::function<void()> afterChange) { m_afterChange = std::move(afterChange); }

    static constexpr int recentEntries = 5;
    // Reads the person and their latest audit entries together; any failure is an ApiError.
    QCoro::Task<PersonContext> readContext(QString username);
    // Counts the live events about a person, so that a context read before one is known stale.
    void personChanged(const QString &username) { ++m_personChanges[username]; }
    int personChanges(const QString &username) const { return m_personChanges.value(username); }

    QCoro::Task<> reload(ReloadOptions options = {}) override;
    QCoro::Task<> approve(QString id, QString note);
    QCoro::Task<> reject(QString id, QString reason);
    QCoro::Task<> cancel(QString id, QString note);

private:
    QCoro::Task<> fetch();
    QCoro::Task<QList<v1::ApprovalRequest>> readAll(api::ListApprovalsOptions options);
    QCoro::Task<> decide(QCoro::Task<v1::ApprovalRequest> call);

    QList<v1::ApprovalRequest> m_requests;
    QSet<QString> m_awaitingIds;
    bool m_awaitingOnly = false;
    QHash<QString, int> m_personChanges;
    std::function<void()> m_afterChange;
};

} // namespace quorvel::state
