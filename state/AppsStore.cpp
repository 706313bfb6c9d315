#include "state/AppsStore.h"

#include "state/TakeAll.h"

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
    if (m_matrixAllowed)
        matrixCall = api()->getAccessMatrix({.includeInactive = m_includeInactive});
    auto listAppsCall = api()->listApps();
    auto listed = co_await std::move(listAppsCall);
    m_apps = takeAll(*listed.mutable_apps());
    if (!matrixCall)
        co_return;
    auto matrix = co_await std::move(*matrixCall);
    // Letting go of thousands of rows is left to a worker thread, so that it
    // holds up neither the listeners nor the answers behind this one.
    QThreadPool::globalInstance()->start([old = std::exchange(m_rows, std::move(matrix.rows))] {});
    if (!matrix.apps.empty())
        m_apps = std::move(matrix.apps);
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
