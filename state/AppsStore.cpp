#include "state/AppsStore.h"

namespace quorvel::state {

QCoro::Task<> AppsStore::reload(ReloadOptions options)
{
    return load([this] { return fetch(); }, options.quiet);
}

QCoro::Task<> AppsStore::fetch()
{
    const auto listed = co_await api()->listApps();
    m_apps = QList<v1::App>(listed.apps().begin(), listed.apps().end());
    if (!m_matrixAllowed)
        co_return;
    api::AccessMatrixOptions options;
    options.includeInactive = m_includeInactive;
    const auto matrix = co_await api()->getAccessMatrix(options);
    m_rows = QList<v1::AccessMatrixRow>(matrix.rows().begin(), matrix.rows().end());
    if (!matrix.apps().empty())
        m_apps = QList<v1::App>(matrix.apps().begin(), matrix.apps().end());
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
