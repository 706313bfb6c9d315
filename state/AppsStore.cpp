#include "state/AppsStore.h"

#include "state/TakeAll.h"

#include <QPointer>
#include <QThreadPool>

#include <optional>
#include <utility>

namespace quorvel::state {

QCoro::Task<> AppsStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> AppsStore::fetch()
{
    // The matrix does not depend on the registry and is by far the longer
    // answer: both questions go out together. Should the registry fail, the
    // matrix call finishes on its own and its answer is dropped.
    std::optional<QCoro::Task<api::AccessMatrix>> matrixCall;
    if (m_matrixAllowed && matrixShown())
        matrixCall = api()->getAccessMatrix({.includeInactive = m_includeInactive});
    auto listAppsCall = api()->listApps();
    auto listed = co_await std::move(listAppsCall);
    m_apps = takeAll(*listed.mutable_apps());
    if (!matrixCall)
        co_return;
    auto matrix = co_await std::move(*matrixCall);
    take(std::move(matrix));
}

void AppsStore::take(api::AccessMatrix matrix)
{
    if (matrixShown()) // not when its screen went while it was read
        replaceRows(std::move(matrix.rows));
    if (!matrix.apps.empty())
        m_apps = std::move(matrix.apps);
}

QCoro::Task<> AppsStore::reloadPeople(QSet<QString> usernames)
{
    return load([this, usernames = std::move(usernames)] { return fetchPeople(usernames); }, true);
}

QCoro::Task<> AppsStore::fetchPeople(QSet<QString> usernames)
{
    if (!m_matrixAllowed || !matrixShown() || m_rows.empty()) {
        auto fetching = fetch();
        co_await std::move(fetching);
        co_return;
    }
    // The registry, as any reload reads it, and each record: asked for together.
    std::vector<QCoro::Task<v1::GetPersonResponse>> reads;
    for (const auto &username : usernames)
        reads.push_back(api()->getPerson(username));
    auto listAppsCall = api()->listApps();
    auto listed = co_await std::move(listAppsCall);
    m_apps = takeAll(*listed.mutable_apps());
    std::vector<v1::Person> people;
    bool readAll = true;
    for (auto &read : reads) {
        try {
            auto answer = co_await std::move(read);
            people.push_back(std::move(*answer.mutable_person()));
        } catch (const api::ApiError &) {
            readAll = false; // a record that cannot be read now: the matrix says what holds
        }
    }
    if (!matrixShown())
        co_return;
    if (auto rows = readAll ? withRecords(std::move(people)) : std::nullopt) {
        replaceRows(std::move(*rows));
        co_return;
    }
    auto matrixCall = api()->getAccessMatrix({.includeInactive = m_includeInactive});
    auto matrix = co_await std::move(matrixCall);
    take(std::move(matrix));
}

std::optional<AppsStore::Rows> AppsStore::withRecords(std::vector<v1::Person> people) const
{
    Rows rows = m_rows; // shared until a row is replaced
    std::vector<bool> found(people.size(), false);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto &row = *std::as_const(rows)[r];
        for (size_t i = 0; i < people.size(); ++i) {
            if (found[i] || row.person().username() != people[i].username())
                continue;
            // A person whose state changed may enter or leave the matrix.
            if (row.person().state() != people[i].state())
                return std::nullopt;
            auto changed = std::make_shared<v1::AccessMatrixRow>(row);
            *changed->mutable_person() = std::move(people[i]);
            rows[r] = std::move(changed);
            found[i] = true;
            break;
        }
    }
    for (size_t i = 0; i < people.size(); ++i) {
        // Someone the matrix lists but had no row for.
        if (!found[i] && (m_includeInactive || people[i].state() == v1::PERSON_STATE_ACTIVE))
            return std::nullopt;
    }
    return rows;
}

QCoro::Task<api::AccessMatrix> AppsStore::readMatrix(QString appId, bool includeInactive)
{
    const auto self = keepAlive();
    auto reading = api()->getAccessMatrix({.appId = appId, .includeInactive = includeInactive});
    co_return co_await std::move(reading);
}

std::shared_ptr<void> AppsStore::showMatrix()
{
    ++m_matrixViewers;
    return std::shared_ptr<void>(nullptr, [store = QPointer<AppsStore>(this)](void *) {
        if (store && --store->m_matrixViewers == 0)
            store->replaceRows({});
    });
}

void AppsStore::replaceRows(Rows rows)
{
    // Letting go of thousands of rows is left to a worker thread, so that it
    // holds up neither the listeners nor the answers behind this one.
    if (!m_rows.empty())
        QThreadPool::globalInstance()->start([old = std::exchange(m_rows, std::move(rows))] {});
    else
        m_rows = std::move(rows);
}

const v1::App *AppsStore::app(const QString &appId) const
{
    const std::string id = appId.toStdString();
    for (const auto &app : m_apps) {
        if (app.id() == id)
            return &app;
    }
    return nullptr;
}

const v1::AppRole *AppsStore::role(const QString &appId, const QString &roleId) const
{
    const v1::App *found = app(appId);
    if (!found)
        return nullptr;
    const std::string id = roleId.toStdString();
    for (const auto &role : found->roles()) {
        if (role.id() == id)
            return &role;
    }
    return nullptr;
}

} // namespace quorvel::state
