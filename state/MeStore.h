#pragma once

#include "state/BaseStore.h"

#include <QList>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// The signed-in person's own record, sessions, pending requests and latest
// audit entries; ends their own sessions.
class MeStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    static constexpr int recentEntries = 20;
    static inline const QString endedByThePerson = QStringLiteral("ended by the person");

    const std::optional<v1::WhoAmIResponse> &whoAmI() const { return m_whoAmI; }
    const QString &username() const { return m_username; }
    const QList<v1::Session> &sessions() const { return m_sessions; }
    const QList<v1::ApprovalRequest> &myPending() const { return m_myPending; }
    const QList<v1::AuditEntry> &recent() const { return m_recent; }

    // Four calls in a row: who-am-I, sessions, pending requests, recent audit.
    QCoro::Task<> reload(ReloadOptions options = {}) override;
    // Ends every other session of the person; yields how many ended.
    QCoro::Task<int> endOthers();
    QCoro::Task<> endSession(QString sessionId);

private:
    QCoro::Task<> fetch();

    std::optional<v1::WhoAmIResponse> m_whoAmI;
    QString m_username;
    QList<v1::Session> m_sessions;
    QList<v1::ApprovalRequest> m_myPending;
    QList<v1::AuditEntry> m_recent;
};

} // namespace quorvel::state
