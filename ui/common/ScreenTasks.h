#pragma once

#include "api/ApiError.h"
#include "ui/common/AppCommands.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::ui {

// How a failed action tells the user.
enum class ShowFailure {
    inline_, // kept as error() for the screen or sheet to show beside its controls
    dialog,  // a report dialog over the screen; a version conflict says so in its own words
};

// Turns a failure into the text shown; by default the error's message.
using Describe = std::function<QString(const api::ApiError &)>;

struct RunOptions {
    // The control whose change it is, to show busy on; empty when the owner has one.
    QString id{};
    ShowFailure failure = ShowFailure::inline_;
    Describe describe{}; // for an inline failure
};

// What every screen repeats, kept for the screen (or sheet) that owns it: a first load
// right after its first frame, menu commands bound while it is shown, and its changes,
// which run one at a time under a busy flag and report their failure. It emits changed()
// after each of its own changes, for the owner to render again.
class ScreenTasks : public QObject {
    Q_OBJECT

public:
    using Describe = ui::Describe;
    using RunOptions = ui::RunOptions;

    explicit ScreenTasks(QWidget *screen);
    ~ScreenTasks() override;

    // Runs `load` once, right after the screen's first frame is drawn.
    void loadAfterFirstFrame(std::function<void()> load);
    // Runs `step` once the current frame is drawn, if the screen still exists then.
    void afterFrame(std::function<void()> step);
    // Binds `cmd` to `action` in `commands` while the screen is shown.
    void bindWhileShown(AppCommands &commands, Cmd cmd, std::function<void()> action);

    // A change is under way (with the control `id`, for the second form).
    bool busy() const { return m_running.has_value(); }
    bool busy(const QString &id) const { return m_running == id; }
    const QString &error() const { return m_error; }
    void setError(QString text);

    // Runs `action` unless a change is already under way, so that nothing is sent twice:
    // sets busy and clears the error, awaits it, and then, if the owner still exists,
    // reports its failure as `options` say and clears busy (after the dialog is closed,
    // for a dialog). Yields true only when the action succeeded and the owner still
    // exists, so the caller may go on touching it.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, RunOptions options = {});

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
    std::optional<QString> m_running;
    QString m_error;
};

} // namespace quorvel::ui
