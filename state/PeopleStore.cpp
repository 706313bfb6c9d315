/*
 * Keeps a filtered, paged list of people together with the one selected or the several chosen, and
 * sends changes to them singly or as a batch. reload() and loadMore() share m_generation, so an
 * answer overtaken by a newer list request is dropped. A single change goes through change(),
 * which awaits the call and then has afterSuccess() read list and detail again. Batch changes are
 * built by changeFor() and run by runBatch(), which reads again once at the end. A coroutine that
 * touches members after an await needs keepAlive() held, by itself or by its caller.
 */
#include "state/PeopleStore.h"

#include "state/TakeAll.h"

#include <algorithm>
#include <array>

namespace quorvel::state {

namespace {

// The people of an answer, moved out as one page.
std::vector<v1::Person> pageOf(google::protobuf::RepeatedPtrField<v1::Person> &people)
{
    // The strings and submessages are moved, not copied, so the answer's people are left hollow.
    // Its other fields, such as the page token, can still be read afterwards.
    return {std::make_move_iterator(people.begin()), std::make_move_iterator(people.end())};
}

// An empty token marks the last page. It becomes nullopt, which is what loadMore() tests before
// asking for more.
std::optional<QString> tokenOrNone(const std::string &token)
{
    if (token.empty())
        return std::nullopt;
    return QString::fromStdString(token);
}

} // namespace

void PeopleStore::setFilters(PeopleFilters filters)
{
    // An engaged but empty value still replaces the filter; only nullopt leaves the old one
    // standing.
    if (filters.query)
        m_query = *filters.query;
    if (filters.states)
        m_states = *filters.states;
}

api::ListPeopleOptions PeopleStore::listOptions() const
{
    // Trimmed only here, so query() keeps returning the text as it was typed. The empty token asks
    // for the first page; loadMore() and readEveryPage() put their own in its place.
    return {.query = m_query.trimmed(), .states = m_states, .pageSize = 200, .pageToken = {}};
}

QCoro::Task<> PeopleStore::reload(ReloadOptions options)
{
    const auto self = keepAlive();
    // Taking a new number outdates any reload or page still in flight. With reload 4 waiting, a
    // second one sets 5, and when the answer to 4 arrives it no longer matches and is thrown away.
    const int generation = ++m_generation;
    if (!options.quiet) {
        m_loading = true;
        notify();
    }
    std::optional<v1::ListPeopleResponse> answer;
    std::exception_ptr failure;
    try {
        auto listPeopleCall = api()->listPeople(listOptions());
        answer = co_await std::move(listPeopleCall);
    } catch (...) {
        // The error is only kept here and handled below, where the generation check covers answers
        // and failures alike.
        failure = std::current_exception();
    }
    // Leaves m_loading as it is: the newer request clears it when it ends, so a spinner does not
    // stop early.
    if (m_generation != generation)
        co_return;
    if (answer) {
        // The new first page replaces every page held so far. After a failure this branch is
        // skipped, so the old list and its token stay beside the error.
        m_people = Pages<v1::Person>(pageOf(*answer->mutable_people()));
        ++m_listGeneration;
        m_nextPageToken = tokenOrNone(answer->next_page_token());
        refreshChosen(m_people);
        m_error.reset();
        m_loaded = true;
    } else {
        m_error = api::ApiError::from(failure);
    }
    m_loading = false;
    notify();
}

QCoro::Task<> PeopleStore::reloadInBackground()
{
    // Nothing is queued but a flag, so ten events during one batch still lead to a single read at
    // its end.
    if (m_batch) {
        m_reloadHeld = true;
        co_return;
    }
    auto reloading = reload({.quiet = true});
    co_await std::move(reloading);
}

QCoro::Task<QList<v1::Person>> PeopleStore::search(QString query, int count)
{
    // Takes no generation number and sets no loading flag, so it can run beside a reload without
    // outdating it. A failure goes to the caller, not into m_error.
    const auto self = keepAlive();
    auto listPeopleCall =
        api()->listPeople({.query = query.trimmed(), .states = {}, .pageSize = count, .pageToken = {}});
    auto answer = co_await std::move(listPeopleCall);
    co_return takeAll(*answer.mutable_people());
}

QCoro::Task<bool> PeopleStore::readEveryPage(std::shared_ptr<const ExportProgress> progress, TakePage take)
{
    const auto self = keepAlive();
    // Copied once, so changing the filters during the export does not mix two different lists.
    // Only the token changes from page to page.
    auto options = listOptions();
    options.pageSize = exportPageSize;
    auto pageCall = api()->listPeople(options);
    for (;;) {
        const auto page = co_await std::move(pageCall);
        // Checked after the wait and again after `take`, since either may last long enough for the
        // user to cancel.
        if (progress->cancelled)
            co_return false;
        // The token must be stored before the next call is made, as that call carries it. With
        // 2500 matches in full pages of 1000, tokens follow pages one and two, and the empty one
        // after page three ends the loop.
        options.pageToken = QString::fromStdString(page.next_page_token());
        // The server works on the next page while this one is taken.
        if (!options.pageToken.isEmpty())
            pageCall = api()->listPeople(options);
        take(page);
        if (progress->cancelled)
            co_return false;
        if (options.pageToken.isEmpty())
            co_return true;
    }
}

QCoro::Task<> PeopleStore::loadMore()
{
    // Refusing while a load is under way keeps the same token from being sent twice, which would
    // append the same page twice.
    if (!m_nextPageToken || m_loading)
        co_return;
    const auto self = keepAlive();
    m_loading = true;
    notify();
    // A reload started during the wait raises this again, and the page is then dropped: its token
    // continued a list that has been replaced.
    const int generation = ++m_generation;
    auto options = listOptions();
    options.pageToken = *m_nextPageToken;
    std::optional<v1::ListPeopleResponse> answer;
    std::exception_ptr failure;
    try {
        auto listPeopleCall = api()->listPeople(options);
        answer = co_await std::move(listPeopleCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_generation != generation)
        co_return;
    if (answer) {
        auto page = pageOf(*answer->mutable_people());
        // Must come before the append, which moves the page's records away.
        refreshChosen(page);
        m_people.append(std::move(page));
        m_nextPageToken = tokenOrNone(answer->next_page_token());
    } else {
        // The token is left in place, so the same page can be asked for again.
        m_error = api::ApiError::from(failure);
    }
    m_loading = false;
    notify();
}

void PeopleStore::choose(QSet<QString> usernames)
{
    // The task select() returns is not awaited. QCoro tasks start at once and run on when dropped,
    // and select() holds the store itself.
    if (usernames.size() <= 1) {
        select(usernames.isEmpty() ? std::nullopt : std::optional<QString>(*usernames.begin()));
        return;
    }
    m_chosen = std::move(usernames);
    m_chosenPeople.clear();
    m_chosenAt.clear();
    // Walking the list, not the set, gives the records the list's order. A user name not among the
    // loaded pages stays in m_chosen without a record, so chosenPeople() can be shorter than
    // chosen().
    for (const auto &person : m_people) {
        const QString username = QString::fromStdString(person.username());
        if (m_chosen.contains(username)) {
            // The size before the append is the index the record is about to get: 0 for the first
            // match, 1 for the second.
            m_chosenAt.insert(username, m_chosenPeople.size());
            m_chosenPeople.append(person);
        }
    }
    // One selected person and several chosen ones exclude each other, so each way of choosing
    // clears the other's fields.
    m_selected.reset();
    m_detail.reset();
    m_detailError.reset();
    notify();
}

QCoro::Task<> PeopleStore::select(std::optional<QString> username)
{
    const auto self = keepAlive();
    m_chosen.clear();
    m_chosenPeople.clear();
    m_chosenAt.clear();
    m_selected = username;
    // Cleared before notify(), so the former person's detail is never shown under the new name.
    // version() is 0 from here until the detail arrives.
    m_detail.reset();
    m_detailError.reset();
    notify();
    if (username) {
        auto reloadDetailCall = reloadDetail();
        co_await std::move(reloadDetailCall);
    }
}

QCoro::Task<> PeopleStore::reloadDetail(ReloadOptions options)
{
    if (!m_selected)
        co_return;
    const auto self = keepAlive();
    // Copied, because the selection may change during the wait and the answer has to be matched
    // with the person it was asked for.
    const QString username = *m_selected;
    if (!options.quiet)
        notify();
    std::optional<v1::GetPersonResponse> answer;
    std::exception_ptr failure;
    try {
        auto getPersonCall = api()->getPerson(username);
        answer = co_await std::move(getPersonCall);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer for a person no longer selected is ignored, error included. When a repeated read
    // fails, the detail already loaded stays beside the error.
    if (m_selected == username) {
        if (answer) {
            m_detail = std::move(answer);
            m_detailError.reset();
        } else {
            m_detailError = api::ApiError::from(failure);
        }
    }
    notify();
}

// Replaces records in place, so the order and the indexes in m_chosenAt stay valid. People who
// were not chosen are passed over, and the records are copied because the list keeps its own.
void PeopleStore::refreshChosen(const auto &people)
{
    if (m_chosenAt.isEmpty())
        return;
    for (const auto &person : people) {
        const auto found = m_chosenAt.constFind(QString::fromStdString(person.username()));
        if (found != m_chosenAt.cend())
            m_chosenPeople[*found] = person;
    }
}

// Does not notify; the batch whose answers come through here does so at its end.
void PeopleStore::refreshChosen(v1::Person &&person)
{
    const auto found = m_chosenAt.constFind(QString::fromStdString(person.username()));
    if (found != m_chosenAt.cend())
        m_chosenPeople[*found] = std::move(person);
}

QCoro::Task<> PeopleStore::afterSuccess()
{
    // Both reads are started before either is awaited, so they run side by side. Each stores its
    // own call's failure in the store instead of throwing, so a change that succeeded is not
    // reported as failed because the reading after it was. There is no keepAlive() here because
    // change() and runBatch() hold one.
    auto list = reload({.quiet = true});
    auto detail = reloadDetail({.quiet = true});
    co_await std::move(list);
    co_await std::move(detail);
    if (m_afterChange)
        m_afterChange();
}

// The call is already under way when it arrives, as QCoro tasks start when created. The caller
// gets the result only after list and detail have been read again.
template <typename T> QCoro::Task<T> PeopleStore::change(QCoro::Task<T> call)
{
    const auto self = keepAlive();
    std::exception_ptr failure;
    // Two branches, because there is no std::optional<void> to hold the result of a call that
    // returns nothing.
    if constexpr (std::is_void_v<T>) {
        try {
            auto acting = act(std::move(call));
            co_await std::move(acting);
        } catch (...) {
            // C++ allows no co_await inside a catch block, so the error is kept and the detail
            // read happens after it.
            failure = std::current_exception();
        }
        if (!failure) {
            auto afterSuccessCall = afterSuccess();
            co_await std::move(afterSuccessCall);
            co_return;
        }
    } else {
        std::optional<T> result;
        try {
            auto acting = act(std::move(call));
            result = co_await std::move(acting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            auto afterSuccessCall2 = afterSuccess();
            co_await std::move(afterSuccessCall2);
            co_return std::move(*result);
        }
    }
    // The record changed since it was read: show it as it is now, then report.
    if (api::ApiError::from(failure).code() == 10) {
        auto reloadDetailCall = reloadDetail({.quiet = true});
        co_await std::move(reloadDetailCall);
    }
    // The caller gets the original error; if the detail read above failed too, that one is in
    // detailError().
    std::rethrow_exception(failure);
}

QCoro::Task<v1::CreatePersonResponse> PeopleStore::create(v1::CreatePersonRequest request)
{
    const auto self = keepAlive();
    // This first reads the detail of whoever was selected before; the new person is selected only
    // afterwards. A failed creation throws here and leaves the selection alone.
    auto creating = change(api()->createPerson(std::move(request)));
    auto created = co_await std::move(creating);
    // As a selection does: nothing of the person shown before stays while the new one is read.
    auto selecting = select(QString::fromStdString(created.person().username()));
    co_await std::move(selecting);
    co_return created;
}

QCoro::Task<> PeopleStore::update(QString username, qint64 expectedVersion, QString displayName, QString note)
{
    const api::UpdatePersonOptions options{.displayName = displayName, .note = note};
    auto updating = change(api()->updatePerson(username, expectedVersion, options));
    co_await std::move(updating);
}

QCoro::Task<> PeopleStore::disable(QString username, QString reason)
{
    // version() comes from the loaded detail, so `username` has to be the person shown there;
    // anyone else would be sent with a version that is not theirs. The same holds for enable,
    // offboard and the two resets.
    auto disablePersonCall = change(api()->disablePerson(username, version(), reason));
    co_await std::move(disablePersonCall);
}

QCoro::Task<v1::ApprovalRequest> PeopleStore::enable(QString username, QString reason)
{
    return change(api()->enablePerson(username, version(), reason));
}

QCoro::Task<v1::OffboardPersonResponse> PeopleStore::offboard(QString username, QString reason)
{
    return change(api()->offboardPerson(username, version(), reason));
}

QCoro::Task<v1::ResetPasswordResponse> PeopleStore::resetPassword(QString username, QString reason)
{
    return change(api()->resetPassword(username, version(), reason));
}

QCoro::Task<v1::ResetSecondFactorResponse> PeopleStore::resetSecondFactor(QString username, QString reason)
{
    return change(api()->resetSecondFactor(username, version(), reason));
}

QCoro::Task<> PeopleStore::unlock(QString username, QString reason)
{
    auto unlockSignInCall = change(api()->unlockSignIn(username, reason));
    co_await std::move(unlockSignInCall);
}

QCoro::Task<> PeopleStore::setLinked(QString username, qint64 expectedVersion,
                                     QList<v1::LinkedAccount> accounts)
{
    auto setting = change(api()->setLinkedAccounts(username, expectedVersion, accounts));
    co_await std::move(setting);
}

QCoro::Task<v1::GrantResponse> PeopleStore::grant(QString username, v1::GrantSpec spec)
{
    return change(api()->grantRole(username, std::move(spec)));
}

QCoro::Task<> PeopleStore::revoke(QString grantId, QString reason)
{
    auto revokeGrantCall = change(api()->revokeGrant(grantId, reason));
    co_await std::move(revokeGrantCall);
}

QCoro::Task<v1::GrantResponse> PeopleStore::setExpiry(QString grantId, std::optional<QDateTime> expiresAt,
                                                      QString reason)
{
    return change(api()->setGrantExpiry(grantId, expiresAt, reason));
}

QCoro::Task<> PeopleStore::endSession(QString sessionId, QString reason)
{
    return change(api()->endSession(sessionId, reason));
}

QCoro::Task<int> PeopleStore::endAllSessions(QString username, QString reason)
{
    return change(api()->endAllSessions(username, {.keepCurrent = false, .reason = reason}));
}

// Sends nothing itself: it returns a closure that makes the calls when the batch invokes it. The
// closures hold the API and copies of their values, not the store.
ChangeBatch::Change PeopleStore::changeFor(const BulkChange &change, BulkPerson person,
                                           std::shared_ptr<BatchNotes> notes)
{
    using Kind = BulkChange::Kind;
    using Answer = std::optional<v1::ApprovalRequest>;
    // Without `this->` the name would refer to the variable being declared.
    auto api = this->api();
    // A disable or offboarding answers with the record as it now is: the chosen keep it.
    const std::weak_ptr<BaseStore> weak = weak_from_this();
    const auto answered = [weak](v1::Person &&person) {
        // If the store is gone by the time the answer comes, the record is dropped and the batch
        // carries on.
        if (const auto store = std::static_pointer_cast<PeopleStore>(weak.lock()))
            store->refreshChosen(std::move(person));
    };
    const QString u = person.username;
    const qint64 version = person.version;
    const QString reason = change.reason;
    switch (change.kind) {
    case Kind::disable:
        // The coroutine reads its captures from the closure, not from its own frame, so the
        // closure has to live until the task has ended. This is true of each case below.
        return [api, u, version, reason, answered]() -> QCoro::Task<Answer> {
            auto call = api->disablePerson(u, version, reason);
            answered(co_await std::move(call));
            co_return std::nullopt;
        };
    case Kind::enable:
        return [api, u, version, reason]() -> QCoro::Task<Answer> {
            auto call = api->enablePerson(u, version, reason);
            auto request = co_await std::move(call);
            co_return request;
        };
    case Kind::offboard:
        return [api, u, version, reason, notes, answered]() -> QCoro::Task<Answer> {
            auto call = api->offboardPerson(u, version, reason);
            auto done = co_await std::move(call);
            // Moves only the person out; the remaining steps are a separate field and are still
            // counted below.
            answered(std::move(*done.mutable_person()));
            // One step gives "1 step left to do by hand", three give "3 steps left to do by hand",
            // and none leaves no note.
            if (done.remaining_steps_size() > 0)
                (*notes)[u] =
                    QString::number(done.remaining_steps_size()) +
                    (done.remaining_steps_size() == 1 ? QStringLiteral(" step") : QStringLiteral(" steps")) +
                    QStringLiteral(" left to do by hand");
            co_return std::nullopt;
        };
    case Kind::endSessions:
        return [api, u, reason, notes]() -> QCoro::Task<Answer> {
            auto call = api->endAllSessions(u, {.keepCurrent = false, .reason = reason});
            const int ended = co_await std::move(call);
            (*notes)[u] = QString::number(ended) +
                          (ended == 1 ? QStringLiteral(" session ended") : QStringLiteral(" sessions ended"));
            co_return std::nullopt;
        };
    case Kind::grant: {
        // A copy for each person, as `change` is shared by the whole batch. The common reason
        // overwrites any the grant carried.
        v1::GrantSpec spec = change.grant;
        spec.set_reason(reason.toStdString());
        return [api, u, spec]() -> QCoro::Task<Answer> {
            auto call = api->grantRole(u, spec);
            const auto answer = co_await std::move(call);
            // A grant that needs approval hands the request on as its answer; one given at once
            // answers with nothing.
            if (answer.has_approval_request())
                co_return answer.approval_request();
            co_return std::nullopt;
        };
    }
    case Kind::revoke:
        // The grants are found as the change is sent: a person may hold the role for more
        // than one operator, and each of those grants ends.
        return [api, u, reason, notes, appId = change.appId.toStdString(),
                role = change.role.toStdString()]() -> QCoro::Task<Answer> {
            auto read = api->getPerson(u);
            const auto detail = co_await std::move(read);
            int revoked = 0;
            for (const auto &grant : detail.grants()) {
                if (grant.app_id() != appId || grant.role() != role)
                    continue;
                // Sent one after another. If one fails, the error leaves the closure: the grants
                // already revoked stay revoked and the rest are not sent.
                auto call = api->revokeGrant(QString::fromStdString(grant.id()), reason);
                co_await std::move(call);
                ++revoked;
            }
            // Finding nothing to revoke is raised as an error, so it does not pass for a change
            // made.
            if (revoked == 0)
                throw api::ApiError(5, u + QStringLiteral(" no longer holds this role."));
            if (revoked > 1)
                (*notes)[u] = QString::number(revoked) + QStringLiteral(" grants revoked");
            co_return std::nullopt;
        };
    }
    // Every kind returns above. A new kind needs its own case, as reaching this point is undefined
    // behaviour.
    Q_UNREACHABLE();
}

QCoro::Task<> PeopleStore::runBatch(std::shared_ptr<ChangeBatch> batch, BulkChange::Kind kind)
{
    const auto self = keepAlive();
    m_batch = batch;
    m_batchKind = kind;
    notify();
    auto running = batch->run();
    co_await std::move(running);
    // Another batch may have taken this place during the wait; only our own is removed.
    if (m_batch == batch)
        m_batch.reset();
    // Two done, one sent for approval and one conflict give 4. Zero means none of these outcomes
    // occurred, so there is no change to show.
    const int changed = batch->count(ChangeBatch::Outcome::done) +
                        batch->count(ChangeBatch::Outcome::sentForApproval) +
                        batch->count(ChangeBatch::Outcome::conflict);
    // Read and cleared in one step, so the next batch starts without a held reload. When something
    // changed, the full refresh below covers it.
    const bool held = std::exchange(m_reloadHeld, false);
    if (changed == 0) {
        if (held) {
            auto reloading = reload({.quiet = true});
            co_await std::move(reloading);
        } else {
            // With nothing to read again, this is what tells the screens that batch() is gone.
            notify();
        }
        co_return;
    }
    // A conflict shows what someone else changed, so the list is read again for it too.
    auto after = afterSuccess();
    co_await std::move(after);
}

QCoro::Task<QSet<QString>> PeopleStore::holdersOf(QString appId, QString role)
{
    const auto self = keepAlive();
    auto read = api()->getAccessMatrix({.appId = appId, .includeInactive = true});
    const auto matrix = co_await std::move(read);
    const std::string wanted = role.toStdString();
    QSet<QString> holders;
    for (const auto &row : matrix.rows)
        for (const auto &app : row->apps())
            if (app.app_id() == appId.toStdString() &&
                (std::ranges::find(app.roles(), wanted) != app.roles().end() ||
                 std::ranges::find(app.scoped_roles(), wanted) != app.scoped_roles().end()))
                holders.insert(QString::fromStdString(row->person().username()));
    co_return holders;
}

} // namespace quorvel::state
