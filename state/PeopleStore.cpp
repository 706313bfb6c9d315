#include "state/PeopleStore.h"

#include "state/TakeAll.h"

namespace quorvel::state {

namespace {

std::optional<QString> tokenOrNone(const std::string &token)
{
    if (token.empty())
        return std::nullopt;
    return QString::fromStdString(token);
}

} // namespace

void PeopleStore::setFilters(PeopleFilters filters)
{
    if (filters.query)
        m_query = *filters.query;
    if (filters.states)
        m_states = *filters.states;
}

api::ListPeopleOptions PeopleStore::listOptions() const
{
    return {.query = m_query.trimmed(), .states = m_states, .pageSize = 200, .pageToken = {}};
}

QCoro::Task<> PeopleStore::reload(ReloadOptions options)
{
    const auto self = keepAlive();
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
        failure = std::current_exception();
    }
    if (m_generation != generation)
        co_return;
    if (answer) {
        m_people = takeAll(*answer->mutable_people());
        ++m_listGeneration;
        m_nextPageToken = tokenOrNone(answer->next_page_token());
        m_error.reset();
        m_loaded = true;
    } else {
        m_error = api::ApiError::from(failure);
    }
    m_loading = false;
    notify();
}

QCoro::Task<QList<v1::Person>> PeopleStore::search(QString query, int count)
{
    const auto self = keepAlive();
    auto listPeopleCall =
        api()->listPeople({.query = query.trimmed(), .states = {}, .pageSize = count, .pageToken = {}});
    auto answer = co_await std::move(listPeopleCall);
    co_return takeAll(*answer.mutable_people());
}

QCoro::Task<std::optional<QList<v1::Person>>> PeopleStore::listAll(std::shared_ptr<ExportProgress> progress)
{
    const auto self = keepAlive();
    auto options = listOptions();
    options.pageSize = exportPageSize;
    QList<v1::Person> all;
    do {
        auto listPeopleCall = api()->listPeople(options);
        auto page = co_await std::move(listPeopleCall);
        if (progress->cancelled)
            co_return std::nullopt;
        all.reserve(all.size() + page.people_size());
        for (auto &person : *page.mutable_people())
            all.push_back(std::move(person));
        options.pageToken = QString::fromStdString(page.next_page_token());
        progress->entries = all.size();
        if (progress->changed)
            progress->changed();
    } while (!options.pageToken.isEmpty());
    co_return all;
}

QCoro::Task<> PeopleStore::loadMore()
{
    if (!m_nextPageToken || m_loading)
        co_return;
    const auto self = keepAlive();
    m_loading = true;
    notify();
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
        m_people.append(takeAll(*answer->mutable_people()));
        m_nextPageToken = tokenOrNone(answer->next_page_token());
    } else {
        m_error = api::ApiError::from(failure);
    }
    m_loading = false;
    notify();
}

QCoro::Task<> PeopleStore::select(std::optional<QString> username)
{
    const auto self = keepAlive();
    m_selected = username;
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

QCoro::Task<> PeopleStore::afterSuccess()
{
    auto list = reload({.quiet = true});
    auto detail = reloadDetail({.quiet = true});
    co_await std::move(list);
    co_await std::move(detail);
    if (m_afterChange)
        m_afterChange();
}

template <typename T> QCoro::Task<T> PeopleStore::change(QCoro::Task<T> call)
{
    const auto self = keepAlive();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            auto acting = act(std::move(call));
            co_await std::move(acting);
        } catch (...) {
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
    std::rethrow_exception(failure);
}

QCoro::Task<v1::CreatePersonResponse> PeopleStore::create(v1::CreatePersonRequest request)
{
    const auto self = keepAlive();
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

} // namespace quorvel::state
