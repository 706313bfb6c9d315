#pragma once

#include "state/BaseStore.h"
#include "state/ChangeBatch.h"
#include "state/ExportProgress.h"
#include "util/Pages.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

struct PeopleFilters {
    std::optional<QString> query;
    std::optional<QList<v1::PersonState>> states;
};

// One change made to many people alike: its kind, the reason given once for all, and what
// the kind needs besides (the grant to give, or the role to take back).
struct BulkChange {
    enum class Kind { disable, enable, endSessions, grant, revoke, offboard };
    Kind kind = Kind::disable;
    QString reason{};
    v1::GrantSpec grant{}; // grant: app, role, operator and expiry; the reason is `reason`
    QString appId{};       // revoke: the role taken back
    QString role{};
};

// A person of a batch as the list read them: their change carries this version.
struct BulkPerson {
    QString username;
    qint64 version = 0;
};

// What a change of a batch did besides its outcome ("3 sessions ended"), by user name.
using BatchNotes = QHash<QString, QString>;

// The people list (filtered, paged) and the selected person's detail, and every
// change to a person. Only the newest list request may change the list.
class PeopleStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    static constexpr int exportPageSize = 1000;

    // Held in pages, so that a page read adds to the list without moving the people before it.
    const Pages<v1::Person> &people() const { return m_people; }
    const std::optional<QString> &nextPageToken() const { return m_nextPageToken; }
    const QString &query() const { return m_query; }
    const QList<v1::PersonState> &states() const { return m_states; }
    const std::optional<QString> &selected() const { return m_selected; }
    // The people chosen together in the list, when more than one is; then none is selected().
    const QSet<QString> &chosen() const { return m_chosen; }
    // Their records in the list's order, as the list last read them or a change of theirs
    // answered. A reload reads only the first page, so they are kept, not looked up.
    const QList<v1::Person> &chosenPeople() const { return m_chosenPeople; }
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
    // A reload for what the server's events told. While a batch of this store runs it waits
    // for the batch's end, which reads the list again: the batch's calls go first.
    QCoro::Task<> reloadInBackground();
    QCoro::Task<> loadMore();
    QCoro::Task<> select(std::optional<QString> username);
    // Several people at once: no detail is read. One or none is select().
    void choose(QSet<QString> usernames);
    QCoro::Task<> reloadDetail(ReloadOptions options = {});
    // The first `count` people of every state whose name or user name matches `query`, asked
    // for apart from the list, which it leaves as it is.
    QCoro::Task<QList<v1::Person>> search(QString query, int count);
    // Every person the list's search and state filter match, page after page, not only the
    // pages loaded: each page goes to `take` as it arrives, while the next one is already
    // asked for. Yields false once `progress` is cancelled (the page in flight is dropped).
    using TakePage = std::function<void(const v1::ListPeopleResponse &page)>;
    QCoro::Task<bool> readEveryPage(std::shared_ptr<const ExportProgress> progress, TakePage take);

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

    // The change of one person in a batch: sent with the version given and reloading
    // nothing, as the batch reloads once at its end. What it did besides goes to `notes`.
    ChangeBatch::Change changeFor(const BulkChange &change, BulkPerson person,
                                  std::shared_ptr<BatchNotes> notes);
    // Sends the batch, then reloads the list and the detail once and refreshes the workspace.
    // While it runs it is batch(), so that a screen made meanwhile shows it.
    QCoro::Task<> runBatch(std::shared_ptr<ChangeBatch> batch, BulkChange::Kind kind);
    const std::shared_ptr<ChangeBatch> &batch() const { return m_batch; }
    BulkChange::Kind batchKind() const { return m_batchKind; }
    // Who holds `role` in `appId`, whatever their state, from that app's access matrix.
    QCoro::Task<QSet<QString>> holdersOf(QString appId, QString role);

private:
    api::ListPeopleOptions listOptions() const;
    // Runs a change, then reloads list and detail and refreshes the workspace;
    // on a version conflict (10) re-reads the detail before raising.
    template <typename T> QCoro::Task<T> change(QCoro::Task<T> call);
    QCoro::Task<> afterSuccess();
    // Takes the newer records of chosen people from a list read or a change answered.
    void refreshChosen(const auto &people);
    void refreshChosen(v1::Person &&person);

    Pages<v1::Person> m_people;
    std::optional<QString> m_nextPageToken;
    QString m_query;
    QList<v1::PersonState> m_states{v1::PERSON_STATE_ACTIVE, v1::PERSON_STATE_DISABLED};
    std::optional<QString> m_selected;
    QSet<QString> m_chosen;
    QList<v1::Person> m_chosenPeople;
    QHash<QString, qsizetype> m_chosenAt; // where each is in m_chosenPeople
    std::shared_ptr<ChangeBatch> m_batch;
    BulkChange::Kind m_batchKind = BulkChange::Kind::disable;
    bool m_reloadHeld = false; // a background reload asked for while the batch ran
    std::optional<v1::GetPersonResponse> m_detail;
    std::optional<api::ApiError> m_detailError;
    int m_generation = 0;
    int m_listGeneration = 0;
    std::function<void()> m_afterChange;
};

} // namespace quorvel::state
