#pragma once

#include "state/BaseStore.h"

#include <QList>

#include <memory>

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// Registered applications and the access matrix. Makes no changes. A reload reads the
// registry, and the matrix (tens of thousands of rows in a large directory) only while a
// screen shows it: the others need app and role names, not who holds what.
class AppsStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    const QList<v1::App> &apps() const { return m_apps; }
    using Rows = decltype(api::AccessMatrix::rows);
    const Rows &rows() const { return m_rows; }
    bool matrixAllowed() const { return m_matrixAllowed; }
    bool matrixShown() const { return m_matrixViewers > 0; }
    bool includeInactive() const { return m_includeInactive; }

    // No setter loads or notifies; the next reload uses the value.
    void setMatrixAllowed(bool allowed) { m_matrixAllowed = allowed; }
    // While a handle lives (one per screen that shows the matrix), reloads read the
    // matrix; when the last goes, its rows are let go.
    [[nodiscard]] std::shared_ptr<void> showMatrix();
    void setIncludeInactive(bool include) { m_includeInactive = include; }

    QCoro::Task<> reload(ReloadOptions options = {}) override;
    // The matrix as the server has it for `appId` (every app when empty), asked for apart from
    // the rows shown, which it leaves as they are.
    QCoro::Task<api::AccessMatrix> readMatrix(QString appId, bool includeInactive);

    // The first loaded application with that id, or null.
    const v1::App *app(const QString &appId) const;
    // The first role with that id in that application's roles, or null.
    const v1::AppRole *role(const QString &appId, const QString &roleId) const;

private:
    QCoro::Task<> fetch();
    void replaceRows(Rows rows);

    QList<v1::App> m_apps;
    Rows m_rows;
    bool m_matrixAllowed = true;
    int m_matrixViewers = 0;
    bool m_includeInactive = false;
    // Counts the reads begun: an answer to any but the newest is dropped, so one that comes
    // late (read before the setting changed) does not replace the newer one.
    quint64 m_reads = 0;
};

} // namespace quorvel::state
