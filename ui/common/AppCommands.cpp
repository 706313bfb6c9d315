#include "ui/common/AppCommands.h"

#include <QTimer>

namespace quorvel::ui {

AppCommands::AppCommands(QObject *parent) : QObject(parent)
{
}

void AppCommands::bind(Cmd cmd, const QObject *owner, Action action)
{
    m_bindings.insert(cmd, Binding{owner, std::move(action)});
    scheduleNotify();
}

void AppCommands::unbind(Cmd cmd, const QObject *owner)
{
    const auto it = m_bindings.constFind(cmd);
    if (it != m_bindings.constEnd() && it->owner == owner)
        m_bindings.erase(it);
    scheduleNotify();
}

bool AppCommands::run(Cmd cmd) const
{
    const auto it = m_bindings.constFind(cmd);
    if (it == m_bindings.constEnd())
        return false;
    // A copy: the action may unbind itself while it runs.
    const Action action = it->action;
    action();
    return true;
}

void AppCommands::dispose()
{
    m_disposed = true;
}

void AppCommands::scheduleNotify()
{
    if (m_notifyPending || m_disposed)
        return;
    m_notifyPending = true;
    // A zero timer runs once the events already queued, the pending repaint
    // among them, have been handled.
    QTimer::singleShot(0, this, [this] {
        m_notifyPending = false;
        if (!m_disposed)
            emit changed();
    });
}

} // namespace quorvel::ui
