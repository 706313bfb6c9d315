#pragma once

#include <QList>

class QAction;
class QObject;

namespace quorvel::update {

class Updater;

// The updater's two menu items, owned by `parent`: the version label (always disabled)
// and "Check for Updates…". None when no updater is installed.
QList<QAction *> updateMenuItems(QObject *parent, Updater *updater);
QList<QAction *> updateMenuItems(QObject *parent);

} // namespace quorvel::update
