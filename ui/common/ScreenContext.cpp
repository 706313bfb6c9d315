/*
 * Lists the objects a screen may be connected to, and uses that list to take a screen out of
 * service: it is hidden, cut off from those sources, and then scheduled for deletion.
 */
#include "ui/common/ScreenContext.h"

#include "state/ApprovalsStore.h"
#include "state/AppsStore.h"
#include "state/AuditStore.h"
#include "state/MeStore.h"
#include "state/PeopleStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/WorkspaceScope.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"

#include <QWidget>

namespace quorvel::ui {

QList<const QObject *> ScreenContext::sources() const
{
    return {&controller,
            &scope,
            &navigation,
            &commands,
            &scope.store<state::PeopleStore>(),
            &scope.store<state::AppsStore>(),
            &scope.store<state::ApprovalsStore>(),
            &scope.store<state::AuditStore>(),
            &scope.store<state::MeStore>(),
            &scope.store<state::SystemStore>()};
}

void retireScreen(QWidget *screen, const ScreenContext &context)
{
    screen->hide();
    // The search is recursive, so helper objects deep inside the screen are cut off as well.
    QList<QObject *> listeners = screen->findChildren<QObject *>();
    listeners.append(screen);
    for (const QObject *source : context.sources()) {
        // Null for the signal and the method matches any of them, including lambdas connected with
        // the listener as their context.
        for (QObject *listener : listeners)
            QObject::disconnect(source, nullptr, listener, nullptr);
    }
    screen->deleteLater();
}

} // namespace quorvel::ui
