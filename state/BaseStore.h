#pragma once

#include "api/AccessApi.h"
#include "api/ApiError.h"
#include "state/AsApiError.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::state {

struct ReloadOptions {
    // A background reload: no loading flag, one notification at the end.
    bool quiet = false;
};

// What every store shares: the loading protocol (loaded, loading, error) and
// the change protocol (failures become ApiError). Observable through changed().
//
// Stores are owned through shared_ptr, and every running operation holds a
// reference to its store and the store's API: a store disposed mid-load finishes
// that load silently instead of leaving the operation with a dangling object.
class BaseStore : public QObject, public std::enable_shared_from_this<BaseStore> {
    Q_OBJECT
public:
    explicit BaseStore(std::shared_ptr<api::AccessApi> api);

    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    const std::optional<api::ApiError> &error() const { return m_error; }
    bool disposed() const { return m_disposed; }

    virtual QCoro::Task<> reload(ReloadOptions options = {}) = 0;

    // From now on the store no longer notifies.
    void dispose() { m_disposed = true; }

signals:
    void changed();

protected:
    // Runs `action` under the loading protocol. Never fails: a failure lands in
    // error() and the data stays as the action left it.
    QCoro::Task<> load(std::function<QCoro::Task<>()> action, bool quiet);

    // Runs a change and yields its result; any failure is raised as an ApiError.
    template <typename T> QCoro::Task<T> act(QCoro::Task<T> call) { return asApiError(std::move(call)); }

    void notify();
    std::shared_ptr<BaseStore> keepAlive() { return shared_from_this(); }
    const std::shared_ptr<api::AccessApi> &api() const { return m_api; }

    bool m_loaded = false;
    bool m_loading = false;
    std::optional<api::ApiError> m_error;

private:
    std::shared_ptr<api::AccessApi> m_api;
    bool m_disposed = false;
};

// Awaits every task; they were all started when made, so they run together.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks);

} // namespace quorvel::state
