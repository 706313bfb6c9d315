/*
 * Resolves each store lookup at the moment of the call: the store of the controller's current
 * workspace if there is one, otherwise a placeholder made on first use and kept until the scope is
 * destroyed. The placeholders share one signed-out API. The scope also remembers which workspace
 * it last announced, so its own changed() fires only when that pointer differs.
 */
#include "state/WorkspaceScope.h"

#include "api/SignedOutApi.h"
#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/Workspace.h"

namespace quorvel::state {

WorkspaceScope::WorkspaceScope(SessionController &controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_shown(controller.workspace())
{
    connect(&controller, &SessionController::changed, this, &WorkspaceScope::controllerChanged);
}

WorkspaceScope::~WorkspaceScope()
{
    // Slots that were never asked for are still null and are skipped.
    std::apply([](auto &...stores) { ((stores ? stores->dispose() : void()), ...); }, m_placeholders);
}

void WorkspaceScope::controllerChanged()
{
    // The controller also notifies about changes that leave the workspace as it was. Only the
    // addresses are compared here.
    if (m_controller.workspace() == m_shown)
        return;
    m_shown = m_controller.workspace();
    emit changed();
}

template <typename T> T &WorkspaceScope::placeholder()
{
    auto &slot = std::get<std::shared_ptr<T>>(m_placeholders);
    if (!slot) {
        if (!m_signedOut)
            m_signedOut = std::make_shared<api::SignedOutApi>();
        slot = std::make_shared<T>(m_signedOut);
    }
    return *slot;
}

template <typename T> T &WorkspaceScope::store()
{
    Workspace *workspace = m_controller.workspace();
    if (!workspace)
        return placeholder<T>();
    if constexpr (std::is_same_v<T, PeopleStore>)
        return workspace->people();
    else if constexpr (std::is_same_v<T, AppsStore>)
        return workspace->apps();
    else if constexpr (std::is_same_v<T, ApprovalsStore>)
        return workspace->approvals();
    else if constexpr (std::is_same_v<T, AuditStore>)
        return workspace->audit();
    else if constexpr (std::is_same_v<T, MeStore>)
        return workspace->me();
    else
        return workspace->system();
}

// The template bodies live in this file and the header declares these as extern, so a further
// store type needs a line in both places and a slot in the tuple.
template PeopleStore &WorkspaceScope::store<PeopleStore>();
template AppsStore &WorkspaceScope::store<AppsStore>();
template ApprovalsStore &WorkspaceScope::store<ApprovalsStore>();
template AuditStore &WorkspaceScope::store<AuditStore>();
template MeStore &WorkspaceScope::store<MeStore>();
template SystemStore &WorkspaceScope::store<SystemStore>();

} // namespace quorvel::state
