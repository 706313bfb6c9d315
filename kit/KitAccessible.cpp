/*
 * Connects the kit's widgets to Qt's accessibility. Once installed, kitFactory() is called by Qt
 * when it needs an interface for an object, and it decides from the widget itself: a role stored
 * as a dynamic property comes first, then the interface the control creates. The remaining
 * functions set names and roles or raise an alert event.
 */
#include "kit/KitAccessible.h"

#include "kit/VeltrinPicker.h"
#include "kit/VeltrinTextField.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

namespace quorvel {

namespace {

const char *const roleProperty = "veltrinAccessibleRole";

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // A role given by hand wins over the control's own interface.
    if (const QVariant role = widget->property(roleProperty); role.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));

    // VeltrinAccessibleControl is not a QObject, so this cross-cast needs dynamic_cast.
    if (auto *control = dynamic_cast<VeltrinAccessibleControl *>(widget))
        return control->createAccessible();
    // Null lets Qt go on to its other factories, so ordinary widgets keep their standard
    // interface.
    return nullptr;
}

} // namespace

void installVeltrinAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitFactory);
}

// Also without a VeltrinApp (a control shown on its own), once the application exists.
Q_COREAPP_STARTUP_FUNCTION(installVeltrinAccessibility)

void nameVeltrinControl(QWidget *control, const QString &name, const QString &description)
{
    if (!control)
        return;
    // These controls take the label through their own method; a new control that does the same
    // needs a branch here, or it gets just the plain widget properties.
    if (auto *field = qobject_cast<VeltrinTextField *>(control))
        field->setAccessibleLabel(name, description);
    else if (auto *search = qobject_cast<VeltrinSearchField *>(control))
        search->setAccessibleLabel(name, description);
    else if (auto *picker = qobject_cast<VeltrinPicker *>(control))
        picker->setAccessibleLabel(name, description);
    else {
        control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    }
}

void setVeltrinAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    // Set this before Qt first asks for the widget's interface: Qt caches interfaces per object,
    // so the factory would not see a later change.
    widget->setProperty(roleProperty, int(role));
}

void announceVeltrinAlert(QWidget *control)
{
    QAccessibleEvent event(control, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace quorvel
