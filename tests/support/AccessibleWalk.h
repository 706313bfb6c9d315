// Walks the accessible tree under a widget the way a screen reader does and
// finds the objects a person can reach or act on that it could not announce.
#pragma once

#include <QStringList>

class QAccessibleInterface;
class QWidget;

namespace quorvel::test {

struct AccessibleWalk {
    // Objects a person can reach or act on: those that take keyboard focus or offer an
    // action, and widgets that show the click cursor.
    int interactive = 0;
    // Of those, the ones with a role (other than the generic filler) and a name, and, for
    // a text a person can select in, that text through its text interface.
    int announced = 0;
    // One line per object that is not announced: its class, object name, role and name.
    QStringList unannounced;
};

// The visible part of the tree under `root`.
AccessibleWalk walkAccessible(QWidget *root);

// The text a screen reader reads from an object's text interface; empty without one.
QString accessibleText(QAccessibleInterface *iface);

// The first visible object under `root` (depth first) with this role and name.
QAccessibleInterface *findAccessible(QWidget *root, int role, const QString &name);

} // namespace quorvel::test
