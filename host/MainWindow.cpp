/*
 * Sets up the window's frame: a layout without margins, its size limits, its title and its place
 * on the screen.
 */
#include "host/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel::host {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(minimumContent);
    resize(content);
    // Centred in the area that docks and menu bars leave free.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, content, screen->availableGeometry()));
    setWindowTitle(QStringLiteral("Quorvel"));
}

} // namespace quorvel::host
