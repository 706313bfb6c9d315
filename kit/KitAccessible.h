#pragma once

// The kit paints its own controls, so Qt's ready-made accessibility does not see what
// they are. Each kit control brings its own QAccessibleInterface (role, name, value,
// states, actions) through VeltrinAccessibleControl; the factory that the kit installs
// once asks the widget for it.

#include <QAccessible>
#include <QString>

class QWidget;

namespace quorvel {

// A kit control that answers for itself to screen readers. The factory asks the widget,
// not its class name, so a renamed or new control keeps its interface.
class VeltrinAccessibleControl {
public:
    virtual ~VeltrinAccessibleControl() = default;
    // A new interface for this widget; Qt owns and caches it.
    virtual QAccessibleInterface *createAccessible() = 0;

protected:
    VeltrinAccessibleControl() = default;
    VeltrinAccessibleControl(const VeltrinAccessibleControl &) = default;
    VeltrinAccessibleControl &operator=(const VeltrinAccessibleControl &) = default;
};

// Installs the kit's accessibility factory; later calls do nothing. VeltrinApp calls it.
void installVeltrinAccessibility();

// Names a control for screen readers (the form row does it with its label and help);
// a text field passes the name on to its editor.
void nameVeltrinControl(QWidget *control, const QString &name, const QString &description = {});

// Gives a widget that is not a kit control a role of its own (a picture, for example).
void setVeltrinAccessibleRole(QWidget *widget, QAccessible::Role role);

// Tells screen readers that `control` now shows an alert (an error that just appeared).
void announceVeltrinAlert(QWidget *control);

} // namespace quorvel
