/*
 * Binds six stores and one watcher to a single API session and turns identity events and local
 * changes into reloads. Events gather behind one timer, whose expiry starts the reload; a ready
 * signal starts the same reload at once. Coroutines here own the workspace while they wait,
 * whereas the stored callbacks hold it weakly. Permissions gate most loads, so they have to be set
 * before loadStartup() runs.
 */
#include "state/Workspace.h"

#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SystemStore.h"
#include "state/WatchController.h"

namespace quorvel::state {

std::shared_ptr<Workspace> Workspace::create(std::shared_ptr<api::AccessApi> api,
                                             std::function<void()> onOwnChange, QString username,
                                             Timers &timers)
{
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<Workspace> workspace(
        new Workspace(std::move(api), std::move(onOwnChange), std::move(username), timers));
    // Must follow the shared_ptr's construction: inside the constructor weak_from_this() would
    // still be empty and the callbacks would never find the workspace.
    workspace->wire();
    return workspace;
}

// m_api is declared before the stores, so it already holds the moved pointer when they are built
// from it.
Workspace::Workspace(std::shared_ptr<api::AccessApi> api, std::function<void()> onOwnChange, QString username,
                     Timers &timers)
    : m_api(std::move(api)), m_onOwnChange(std::move(onOwnChange)), m_username(std::move(username)),
      m_timers(timers), m_people(std::make_shared<PeopleStore>(m_api)),
      m_apps(std::make_shared<AppsStore>(m_api)), m_approvals(std::make_shared<ApprovalsStore>(m_api)),
      m_audit(std::make_shared<AuditStore>(m_api)), m_me(std::make_shared<MeStore>(m_api)),
      m_system(std::make_shared<SystemStore>(m_api))
{
}

Workspace::~Workspace() = default;

// Callbacks hold the workspace weakly: stores and the watcher may outlive it
// for the rest of an operation that is still running.
void Workspace::wire()
{
    const std::weak_ptr<Workspace> weak = weak_from_this();
    // The returned task is dropped, but a QCoro task starts when called and finishes by itself,
    // kept alive by its own shared_ptr.
    const auto refresh = [weak] {
        if (const auto workspace = weak.lock())
            workspace->refreshAfterChange();
    };
    m_people->setAfterChange(refresh);
    m_approvals->setAfterChange(refresh);
    m_system->setAfterChange(refresh);
    m_watcher = std::make_unique<WatchController>(
        m_api,
        [weak](const v1::IdentityEvent &event) {
            if (const auto workspace = weak.lock())
                workspace->changed(event);
        },
        [weak] {
            if (const auto workspace = weak.lock())
                workspace->ready();
        },
        m_timers);
}

// Loads nothing itself; the new permissions count from the next load on.
void Workspace::setPermissions(Permissions permissions)
{
    m_permissions = std::move(permissions);
    m_apps->setMatrixAllowed(m_permissions.canRead());
}

void Workspace::start()
{
    m_watcher->start();
}

QCoro::Task<> Workspace::loadStartup()
{
    const auto self = shared_from_this();
    // Each task is already started when it is pushed, so the loads overlap and awaitAll only
    // gathers their ends.
    std::vector<QCoro::Task<>> loads;
    loads.push_back(m_me->reload());
    if (m_permissions.isAdmin() || m_permissions.isAuditor())
        loads.push_back(m_approvals->reload({.quiet = true}));
    if (m_permissions.canRead())
        loads.push_back(m_system->reload({.quiet = true}));
    auto awaitAllCall = awaitAll(std::move(loads));
    co_await std::move(awaitAllCall);
}

QCoro::Task<> Workspace::refreshAfterChange()
{
    const auto self = shared_from_this();
    std::vector<QCoro::Task<>> loads;
    if (m_permissions.canRead()) {
        loads.push_back(m_approvals->reload({.quiet = true}));
        loads.push_back(m_system->reload({.quiet = true}));
        // Apps and audit join only once loaded, so a change made here never causes their first
        // load.
        if (m_apps->loaded())
            loads.push_back(m_apps->reload({.quiet = true}));
        if (m_audit->loaded())
            loads.push_back(m_audit->reload({.quiet = true}));
    }
    loads.push_back(m_me->reload({.quiet = true}));
    auto awaitAllCall = awaitAll(std::move(loads));
    co_await std::move(awaitAllCall);
}

// Events at 0, 50 and 150 ms share one flush at 200 ms, because later ones find the timer set and
// do not push it back.
void Workspace::changed(const v1::IdentityEvent &event)
{
    // Stays set until the flush, so one event about the user is enough, wherever it falls in the
    // burst.
    if (QString::fromStdString(event.username()) == m_username)
        m_ownChanged = true;
    if (!event.username().empty())
        m_approvals->personChanged(QString::fromStdString(event.username()));
    if (m_flushTimer)
        return;
    const std::weak_ptr<Workspace> weak = weak_from_this();
    m_flushTimer = m_timers.singleShot(coalescing, [weak] {
        if (const auto workspace = weak.lock())
            workspace->flushNow();
    });
}

void Workspace::ready()
{
    reloadLoaded();
}

QCoro::Task<> Workspace::flushNow()
{
    const auto self = shared_from_this();
    // Cleared before the reload starts: an event arriving during it must be able to set a new
    // timer, or changed() would return early and that event would get no refresh.
    m_flushTimer.reset();
    // Taken before the wait, so an event about the user that comes during the reload counts for
    // the next flush.
    const bool ownChanged = std::exchange(m_ownChanged, false);
    auto reloadLoadedCall = reloadLoaded();
    co_await std::move(reloadLoadedCall);
    // Disposal may have happened during the wait, and then the owner is no longer told.
    if (ownChanged && !m_disposed && m_onOwnChange)
        m_onOwnChange();
}

QCoro::Task<> Workspace::reloadLoaded()
{
    const auto self = shared_from_this();
    std::vector<QCoro::Task<>> loads;
    // Calls reach the server in the order they start, so the longest chains
    // start first: the user's four calls in a row, then the access matrix.
    loads.push_back(m_me->reload({.quiet = m_me->loaded()}));
    if (m_permissions.canRead()) {
        if (m_apps->loaded())
            loads.push_back(m_apps->reload({.quiet = true}));
        // Quiet only when there is loaded data; a first load through here is an ordinary one.
        loads.push_back(m_approvals->reload({.quiet = m_approvals->loaded()}));
        loads.push_back(m_system->reload({.quiet = m_system->loaded()}));
        if (m_people->loaded())
            loads.push_back(m_people->reloadInBackground());
        // Checked apart from the list, since a person can be selected whether or not the list is
        // loaded.
        if (m_people->selected())
            loads.push_back(m_people->reloadDetail({.quiet = true}));
        if (m_audit->loaded())
            loads.push_back(m_audit->reload({.quiet = true}));
    }
    auto awaitAllCall = awaitAll(std::move(loads));
    co_await std::move(awaitAllCall);
}

QCoro::Task<> Workspace::dispose()
{
    const auto self = shared_from_this();
    m_disposed = true;
    m_flushTimer.reset();
    // Waits until the watch loop is gone, so no event reaches a store after its disposal.
    auto stopCall = m_watcher->stop();
    co_await std::move(stopCall);
    // Plain pointers are enough here: `self` keeps the workspace, and with it the stores, alive.
    for (BaseStore *store : std::initializer_list<BaseStore *>{
             m_people.get(), m_apps.get(), m_approvals.get(), m_audit.get(), m_me.get(), m_system.get()})
        store->dispose();
    auto closeCall = m_api->close();
    co_await std::move(closeCall);
}

} // namespace quorvel::state
