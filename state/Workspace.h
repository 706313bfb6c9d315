#pragma once

#include "api/AccessApi.h"
#include "state/Permissions.h"
#include "util/Timers.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quorvel::state {

class AppsStore;
class ApprovalsStore;
class AuditStore;
class MeStore;
class PeopleStore;
class SystemStore;
class WatchController;

namespace v1 = veltrin::identity::v1;

// The signed-in data model of one session: its API, the six stores and the
// event watcher. Decides what loads at sign-in, what refreshes after a change
// made here, and how identity events become quiet reloads.
class Workspace final : public std::enable_shared_from_this<Workspace> {
public:
    // The first event of a burst fixes the moment of the refresh.
    static constexpr std::chrono::milliseconds coalescing{200};

    // Creates the stores and the watcher; calls nothing on the server.
    static std::shared_ptr<Workspace> create(std::shared_ptr<api::AccessApi> api,
                                             std::function<void()> onOwnChange, QString username,
                                             Timers &timers = Timers::system());
    ~Workspace();

    const std::shared_ptr<api::AccessApi> &api() const { return m_api; }
    const QString &username() const { return m_username; }
    const Permissions &permissions() const { return m_permissions; }
    // Also lets the apps store read the matrix only when the user may read.
    void setPermissions(Permissions permissions);

    PeopleStore &people() const { return *m_people; }
    AppsStore &apps() const { return *m_apps; }
    ApprovalsStore &approvals() const { return *m_approvals; }
    AuditStore &audit() const { return *m_audit; }
    MeStore &me() const { return *m_me; }
    SystemStore &system() const { return *m_system; }
    // The watcher's observable status, for the window's footer.
    WatchController &status() const { return *m_watcher; }

    void start();
    QCoro::Task<> loadStartup();
    // Quiet reload of what a change made here can affect.
    QCoro::Task<> refreshAfterChange();
    // Stops the watcher, then disposes the stores, then closes the API.
    QCoro::Task<> dispose();

private:
    Workspace(std::shared_ptr<api::AccessApi> api, std::function<void()> onOwnChange, QString username,
              Timers &timers);
    void wire();
    void changed(const v1::IdentityEvent &event);
    void ready();
    QCoro::Task<> flushNow();
    QCoro::Task<> reloadLoaded();

    std::shared_ptr<api::AccessApi> m_api;
    std::function<void()> m_onOwnChange;
    QString m_username;
    Timers &m_timers;
    std::shared_ptr<PeopleStore> m_people;
    std::shared_ptr<AppsStore> m_apps;
    std::shared_ptr<ApprovalsStore> m_approvals;
    std::shared_ptr<AuditStore> m_audit;
    std::shared_ptr<MeStore> m_me;
    std::shared_ptr<SystemStore> m_system;
    Permissions m_permissions;
    std::unique_ptr<WatchController> m_watcher;
    std::unique_ptr<PendingTimer> m_flushTimer;
    bool m_ownChanged = false;
    bool m_disposed = false;
};

} // namespace quorvel::state
