#pragma once

#include "state/BaseStore.h"

#include <QList>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// Registered applications and the access matrix. Makes no changes.
class AppsStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    const QList<v1::App> &apps() const { return m_apps; }
    using Rows = decltype(api::AccessMatrix::rows);
    const Rows &rows() const { return m_rows; }
    bool matrixAllowed() const { return m_matrixAllowed; }
    bool includeInactive() const { return m_includeInactive; }

    // Neither setter loads or notifies; the next reload uses the value.
    void setMatrixAllowed(bool allowed) { m_matrixAllowed = allowed; }
    void setIncludeInactive(bool include) { m_includeInactive = include; }

    QCoro::Task<> reload(ReloadOptions options = {}) override;

    // The first loaded application with that id, or null.
    const v1::App *app(const QString &appId) const;
    // The first role with that id in that application's roles, or null.
    const v1::AppRole *role(const QString &appId, const QString &roleId) const;

private:
    QCoro::Task<> fetch();

    QList<v1::App> m_apps;
    Rows m_rows;
    bool m_matrixAllowed = true;
    bool m_includeInactive = false;
};

} // namespace quorvel::state
