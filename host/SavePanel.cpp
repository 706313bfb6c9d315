#include "host/SavePanel.h"

#include <QCoroSignal>
#include <QFileDialog>

namespace quorvel::host {

QCoro::Task<std::optional<QString>> SavePanel::chooseSavePath(QString suggestedName, QString extension)
{
    // Opened window-modal and awaited, so the event loop keeps running meanwhile.
    QPointer<QFileDialog> dialog = new QFileDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

} // namespace quorvel::host
