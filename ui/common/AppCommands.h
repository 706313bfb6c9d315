#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

namespace quorvel::ui {

// Menu commands that act on whichever screen is showing.
// `review` shows the open access review, while there is one.
enum class Cmd { newItem, refresh, find, review };

// The registry in which the showing screen binds its actions. A binding is
// identified by the object that made it, so an old screen's unbind never
// removes the binding of the newer screen that replaced it.
class AppCommands : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit AppCommands(QObject *parent = nullptr);

    void bind(Cmd cmd, const QObject *owner, Action action);
    void unbind(Cmd cmd, const QObject *owner);
    bool has(Cmd cmd) const { return m_bindings.contains(cmd); }
    bool run(Cmd cmd) const;
    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    // After the frame in which bindings changed, never while screens are built.
    void changed();

private:
    struct Binding {
        const QObject *owner = nullptr;
        Action action;
    };
    void scheduleNotify();

    QHash<Cmd, Binding> m_bindings;
    bool m_disposed = false;
    bool m_notifyPending = false;
};

} // namespace quorvel::ui
