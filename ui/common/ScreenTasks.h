#pragma once

#include "api/ApiError.h"
#include "ui/common/AppCommands.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace quorvel::ui {

// What every screen repeats, kept for the screen that owns it: a first load right after
// its first frame, menu commands bound while it is shown, and actions that run one at a
// time under a busy flag and leave an error text when they fail. It emits changed() after
// each of its own changes, for the screen to render again.
class ScreenTasks : public QObject {
    Q_OBJECT

public:
    // Turns a failure into the text shown; by default the error's message.
    using Describe = std::function<QString(const api::ApiError &)>;

    explicit ScreenTasks(QWidget *screen);
    ~ScreenTasks() override;

    // Runs `load` once, right after the screen's first frame is drawn.
    void loadAfterFirstFrame(std::function<void()> load);
    // Runs `step` once the current frame is drawn, if the screen still exists then.
    void afterFrame(std::function<void()> step);
    // Binds `cmd` to `action` in `commands` while the screen is shown.
    void bindWhileShown(AppCommands &commands, Cmd cmd, std::function<void()> action);

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    void setError(QString text);

    // Runs `action` unless one is already running: sets busy and clears the error, awaits
    // it, and then, if the screen still exists, clears busy and keeps the failure's text.
    // Yields true only when the action succeeded and the screen still exists, so the
    // caller may go on touching it.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, Describe describe = {});

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        AppCommands *commands;
        Cmd cmd;
        std::function<void()> action;
    };
    void bindAll(bool shown);

    QWidget *m_screen;
    std::function<void()> m_load;
    QList<Binding> m_bindings;
    bool m_busy = false;
    QString m_error;
};

} // namespace quorvel::ui
