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
    const quint64 read = ++m_reads;
    std::optional<QCoro::Task<api::AccessMatrix>> matrixCall;
    if (m_matrixAllowed && matrixShown())
        matrixCall = api()->getAccessMatrix({.includeInactive = m_includeInactive});
    auto listAppsCall = api()->listApps();
    auto listed = co_await std::move(listAppsCall);
    if (read != m_reads)
        co_return;
    m_apps = takeAll(*listed.mutable_apps());
    if (!matrixCall)
        co_return;
    auto matrix = co_await std::move(*matrixCall);
    if (read != m_reads)
        co_return;
    if (matrixShown()) // not when its screen went while it was read
        replaceRows(std::move(matrix.rows));
    if (!matrix.apps.empty())
        m_apps = std::move(matrix.apps);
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
