#pragma once

#include "util/FileSelector.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::host {

// The file-selector plug-in: the platform's save panel, as a sheet of the window.
class SavePanel final : public FileSelector {
public:
    explicit SavePanel(QWidget *window) : m_window(window) {}

    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, QString extension) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace quorvel::host
