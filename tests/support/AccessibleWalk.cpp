/*
 * Two searches share visit(), a depth-first walk over the visible accessible objects that calls
 * back on an object before its children. walkAccessible keeps the objects a person can reach or
 * act on and sorts them into announced and unannounced, with describe() writing the line for a
 * failing one. findAccessible uses the same walk to pick out one object by role and name.
 */
#include "tests/support/AccessibleWalk.h"

#include <QAccessible>
#include <QLabel>
#include <QSet>
#include <QWidget>

#include <functional>

namespace quorvel::test {

namespace {

void visit(QAccessibleInterface *iface, const std::function<void(QAccessibleInterface *)> &each,
           int depth = 0)
{
    // An invisible object ends its whole branch, so its children are not visited even if they
    // report themselves visible. The depth limit ends the recursion should the tree loop back on
    // itself.
    if (!iface || !iface->isValid() || iface->state().invisible || depth > 200)
        return;
    each(iface);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        visit(iface->child(i), each, depth + 1);
}

bool offersAction(QAccessibleInterface *iface)
{
    auto *actions = iface->actionInterface();
    if (!actions)
        return false;
    // Setting focus alone is not counted as an action here; walkAccessible checks the focusable
    // state separately.
    for (const auto &name : actions->actionNames()) {
        if (name != QAccessibleActionInterface::setFocusAction())
            return true;
    }
    return false;
}

bool showsClickCursor(QAccessibleInterface *iface)
{
    auto *widget = qobject_cast<QWidget *>(iface->object());
    // WA_SetCursor is set only on a widget given its own cursor, so a child that merely inherits
    // the hand from a clickable parent is not counted.
    return widget && widget->isEnabled() && widget->testAttribute(Qt::WA_SetCursor) &&
           widget->cursor().shape() == Qt::PointingHandCursor;
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString where =
        object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(item)");
    if (object && !object->objectName().isEmpty())
        where += QLatin1Char('#') + object->objectName();
    // An item without a QObject, such as a cell in a view, has no class name of its own, so its
    // parent's class tells where it is.
    if (!object && iface->parent() && iface->parent()->object())
        where += QStringLiteral(" in ") +
                 QString::fromLatin1(iface->parent()->object()->metaObject()->className());
    return QStringLiteral("%1 role=0x%2 name=\"%3\"")
        .arg(where)
        .arg(int(iface->role()), 0, 16)
        .arg(iface->text(QAccessible::Name));
}

} // namespace

AccessibleWalk walkAccessible(QWidget *root)
{
    AccessibleWalk walk;
    // An object reached by two paths counts once, which keeps interactive equal to announced plus
    // the number of unannounced lines.
    QSet<QAccessibleInterface *> seen;
    visit(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface *iface) {
        if (seen.contains(iface))
            return;
        seen.insert(iface);
        if (!iface->state().focusable && !offersAction(iface) && !showsClickCursor(iface))
            return;
        ++walk.interactive;
        const auto role = iface->role();
        const bool hasRole = role != QAccessible::NoRole && role != QAccessible::Client;
        // A label a person can reach and select in is read for its text, not only its name.
        auto *label = qobject_cast<QLabel *>(iface->object());
        // Without a text interface accessibleText is empty, so a label that holds text then counts
        // as unread even when it has a name.
        const bool unread = label && accessibleText(iface) != label->text();
        if (hasRole && !iface->text(QAccessible::Name).trimmed().isEmpty() && !unread)
            ++walk.announced;
        else
            walk.unannounced << describe(iface) + (unread ? QStringLiteral(" reads \"%1\" of \"%2\"")
                                                                .arg(accessibleText(iface), label->text())
                                                          : QString());
    });
    return walk;
}

QString accessibleText(QAccessibleInterface *iface)
{
    auto *text = iface ? iface->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

QAccessibleInterface *findAccessible(QWidget *root, int role, const QString &name)
{
    QAccessibleInterface *found = nullptr;
    visit(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface *iface) {
        // The walk cannot stop early, so later matches are visited but ignored. The name must
        // match exactly, untrimmed; with no match the result is null.
        if (!found && int(iface->role()) == role && iface->text(QAccessible::Name) == name)
            found = iface;
    });
    return found;
}

} // namespace quorvel::test
