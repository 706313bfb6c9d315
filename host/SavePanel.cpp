#include "host/SavePanel.h"

#include <QApplication>
#include <QFileDialog>

#include <coroutine>
#include <memory>

namespace quorvel::host {

namespace {

// What the panel answered: set once, when it finished or when it went away without
// finishing (its window closed under it), which counts as a cancel.
struct PanelAnswer {
    bool done = false;
    std::optional<QString> path{};
    std::coroutine_handle<> waiter{};

    void finish(std::optional<QString> chosen)
    {
        if (done)
            return;
        done = true;
        path = std::move(chosen);
        // Resumed from the event loop, never inside the dialog's signal or destructor.
        if (auto handle = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(
                qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

class PanelAwaiter {
public:
    explicit PanelAwaiter(QFileDialog *dialog)
    {
        QObject::connect(dialog, &QDialog::finished, [answer = m_answer, dialog](int result) {
            const QStringList files = dialog->selectedFiles();
            answer->finish(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.constFirst())
                                                                           : std::nullopt);
        });
        QObject::connect(dialog, &QObject::destroyed, [answer = m_answer] { answer->finish(std::nullopt); });
    }
    bool await_ready() const noexcept { return m_answer->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_answer->waiter = waiter; }
    std::optional<QString> await_resume() const { return m_answer->path; }

private:
    std::shared_ptr<PanelAnswer> m_answer = std::make_shared<PanelAnswer>();
};

} // namespace

QCoro::Task<std::optional<QString>> SavePanel::chooseSavePath(QString suggestedName, QString extension)
{
    // Opened window-modal and awaited, so the event loop keeps running meanwhile.
    auto *dialog = new QFileDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    PanelAwaiter answer(dialog);
    dialog->open();
    co_return co_await answer;
}

} // namespace quorvel::host
