#pragma once

#include "state/BaseStore.h"
#include "state/ExportProgress.h"

#include <QDateTime>
#include <QList>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

struct PeopleFilters {
    std::optional<QString> query;
    std::optional<QList<v1::PersonState>> states;
};

// The people list (filtered, paged) and the selected person's detail, and every
// change to a person. Only the newest list request may change the list.
class PeopleStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    static constexpr int exportPageSize = 1000;

    const QList<v1::Person> &people() const { return m_people; }
    const std::optional<QString> &nextPageToken() const { return m_nextPageToken; }
    const QString &query() const { return m_query; }
    const QList<v1::PersonState> &states() const { return m_states; }
    const std::optional<QString> &selected() const { return m_selected; }
    const std::optional<v1::GetPersonResponse> &detail() const { return m_detail; }
    const std::optional<api::ApiError> &detailError() const { return m_detailError; }
    int generation() const { return m_generation; }
    // Changes when a reload replaces the list, not when a page is appended to it: within
    // one list, the people before a page stay the records they were.
    int listGeneration() const { return m_listGeneration; }
    // The version of the person in the loaded detail; 0 without one. The changes that
    // carry a version send this one, except those made in a sheet, which send the version
    // of the record the sheet was opened with.
    qint64 version() const { return m_detail ? m_detail->person().version() : 0; }

    void setAfterChange(std::function<void()> afterChange) { m_afterChange = std::move(afterChange); }
    // Replaces the given filters only; loads nothing, notifies nobody.
    void setFilters(PeopleFilters filters);

    QCoro::Task<> reload(ReloadOptions options = {}) override;
    QCoro::Task<> loadMore();
    QCoro::Task<> select(std::optional<QString> username);
    QCoro::Task<> reloadDetail(ReloadOptions options = {});
    // The first `count` people of every state whose name or user name matches `query`, asked
    // for apart from the list, which it leaves as it is.
    QCoro::Task<QList<v1::Person>> search(QString query, int count);
    // Every person the list's search and state filter match, page after page, not only the
    // pages loaded; `progress` counts them. None once cancelled.
    QCoro::Task<std::optional<QList<v1::Person>>> listAll(std::shared_ptr<ExportProgress> progress);

    QCoro::Task<v1::CreatePersonResponse> create(v1::CreatePersonRequest request);
    QCoro::Task<> update(QString username, qint64 expectedVersion, QString displayName, QString note);
    QCoro::Task<> disable(QString username, QString reason);
    QCoro::Task<v1::ApprovalRequest> enable(QString username, QString reason);
    QCoro::Task<v1::OffboardPersonResponse> offboard(QString username, QString reason);
    QCoro::Task<v1::ResetPasswordResponse> resetPassword(QString username, QString reason);
    QCoro::Task<v1::ResetSecondFactorResponse> resetSecondFactor(QString username, QString reason);
    QCoro::Task<> unlock(QString username, QString reason);
    QCoro::Task<> setLinked(QString username, qint64 expectedVersion, QList<v1::LinkedAccount> accounts);
    QCoro::Task<v1::GrantResponse> grant(QString username, v1::GrantSpec spec);
    QCoro::Task<> revoke(QString grantId, QString reason);
    QCoro::Task<v1::GrantResponse> setExpiry(QString grantId, std::optional<QDateTime> expiresAt,
                                             QString reason);
    QCoro::Task<> endSession(QString sessionId, QString reason);
    QCoro::Task<int> endAllSessions(QString username, QString reason);

private:
    api::ListPeopleOptions listOptions() const;
    // Runs a change, then reloads list and detail and refreshes the workspace;
    // on a version conflict (10) re-reads the detail before raising.
    template <typename T> QCoro::Task<T> change(QCoro::Task<T> call);
    QCoro::Task<> afterSuccess();

    QList<v1::Person> m_people;
    std::optional<QString> m_nextPageToken;
    QString m_query;
    QList<v1::PersonState> m_states{v1::PERSON_STATE_ACTIVE, v1::PERSON_STATE_DISABLED};
    std::optional<QString> m_selected;
    std::optional<v1::GetPersonResponse> m_detail;
    std::optional<api::ApiError> m_detailError;
    int m_generation = 0;
    int m_listGeneration = 0;
    std::function<void()> m_afterChange;
};

} // namespace quorvel::state
