#include "ui/common/ScreenTasks.h"

#include "kit/VeltrinOverlay.h"
#include "ui/common/Failure.h"

#include <QEvent>
#include <QTimer>

namespace quorvel::ui {

namespace {

VeltrinOverlay *enclosingOverlay(QWidget *widget)
{
    for (QWidget *up = widget; up; up = up->parentWidget())
        if (auto *layer = qobject_cast<VeltrinOverlay *>(up))
            return layer;
    return nullptr;
}

} // namespace

ScreenTasks::ScreenTasks(QWidget *screen) : QObject(screen), m_screen(screen)
{
    screen->installEventFilter(this);
}

ScreenTasks::~ScreenTasks()
{
    // The screen's bindings go with it; only the pointer identifies them by now.
    bindAll(false);
}

void ScreenTasks::loadAfterFirstFrame(std::function<void()> load)
{
    m_load = std::move(load);
    if (m_screen->isVisible())
        afterFrame(std::exchange(m_load, {}));
}

void ScreenTasks::afterFrame(std::function<void()> step)
{
    // A zero timer runs once the events already queued, the pending repaint among them,
    // have been handled; it is dropped with the screen.
    QTimer::singleShot(0, this, std::move(step));
}

void ScreenTasks::bindWhileShown(AppCommands &commands, Cmd cmd, std::function<void()> action)
{
    // Kept even when bound at once, because a Hide unbinds it and the next Show needs it again.
    m_bindings.append({&commands, cmd, std::move(action)});
    if (m_screen->isVisible())
        commands.bind(cmd, m_screen, m_bindings.last().action);
}

void ScreenTasks::bindAll(bool shown)
{
    for (const auto &binding : m_bindings) {
        if (shown)
            binding.commands->bind(binding.cmd, m_screen, binding.action);
        else
            binding.commands->unbind(binding.cmd, m_screen);
    }
}

bool ScreenTasks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_screen)
        return false;
    if (event->type() == QEvent::Show) {
        bindAll(true);
        // The exchange empties m_load, so a later Show does not load again.
        if (m_load)
            afterFrame(std::exchange(m_load, {}));
    } else if (event->type() == QEvent::Hide) {
        bindAll(false);
    }
    return false;
}

void ScreenTasks::setError(QString text)
{
    m_error = std::move(text);
    emit changed();
}

QCoro::Task<bool> ScreenTasks::run(std::function<QCoro::Task<>()> action, RunOptions options)
{
    if (busy())
        co_return false;
    m_running = options.id;
    m_error.clear();
    // A sheet whose change runs stays open until the answer, which it shows.
    QPointer<VeltrinOverlay> sheet = enclosingOverlay(m_screen);
    if (sheet)
        sheet->holdOpen(true);
    emit changed();
    QPointer<ScreenTasks> self(this);
    auto task = failureOf(action());
    const auto failure = co_await std::move(task);
    if (sheet)
        sheet->holdOpen(false);
    if (!self)
        co_return false;
    if (failure && options.failure == ShowFailure::dialog) {
        // Still busy while the dialog is open: the change is not over until it is read.
        auto reported = reportError(m_screen, *failure);
        co_await std::move(reported);
        if (!self)
            co_return false;
    } else if (failure) {
        m_error = options.describe ? options.describe(*failure) : failure->message();
    }
    m_running.reset();
    emit changed();
    co_return !failure;
}

} // namespace quorvel::ui
