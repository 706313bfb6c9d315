/*
 * Holds the last status received, whether from a reload or from the reply to a freeze, and lets
 * its owner hook in a callback for changes.
 */
#pragma once

#include "state/BaseStore.h"

namespace quorvel::state {

namespace v1 = veltrin::identity::v1;

// The system status; freezes the identity system.
class SystemStore final : public BaseStore {
    Q_OBJECT
public:
    using BaseStore::BaseStore;

    const std::optional<v1::SystemStatus> &status() const { return m_status; }
    // Also false while no status is loaded; status() tells the two apart.
    bool frozen() const { return m_status && m_status->frozen(); }

    void setAfterChange(std::function<void()> afterChange) { m_afterChange = std::move(afterChange); }

    QCoro::Task<> reload(ReloadOptions options = {}) override;
    QCoro::Task<> freeze(QString reason);

private:
    QCoro::Task<> fetch();

    std::optional<v1::SystemStatus> m_status;
    std::function<void()> m_afterChange;
};

} // namespace quorvel::state
