/*
 * Builds the version label and the update check as actions for a menu; the shorter overload passes
 * the installed updater to the other.
 */
#include "update/screens/UpdateMenuItems.h"

#include "update/Updater.h"

#include <QAction>
#include <QPointer>

namespace quorvel::update {

QList<QAction *> updateMenuItems(QObject *parent)
{
    return updateMenuItems(parent, Updater::installed());
}

QList<QAction *> updateMenuItems(QObject *parent, Updater *updater)
{
    if (!updater)
        return {};
    // The label is read once, when the item is made.
    auto *version = new QAction(updater->identity().label(), parent);
    version->setObjectName(QStringLiteral("menu-version"));
    version->setEnabled(false);
    auto *check = new QAction(QStringLiteral("Check for Updates…"), parent);
    check->setObjectName(QStringLiteral("menu-check-for-updates"));
    // The actions belong to the parent and may outlive the updater; the guarded pointer then
    // becomes null and the click does nothing.
    QObject::connect(check, &QAction::triggered, check, [guard = QPointer<Updater>(updater)] {
        if (guard)
            guard->checkNow();
    });
    // macOS puts both into its application menu.
    version->setMenuRole(QAction::ApplicationSpecificRole);
    check->setMenuRole(QAction::ApplicationSpecificRole);
    return {version, check};
}

} // namespace quorvel::update
