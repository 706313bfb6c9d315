/*
 * Gives the top-level window its first size and position, then trades frames with the window-state
 * store. The geometry from the constructor is a starting point that restorePlacement() replaces
 * with what placeWindow() works out from the stored frame and the current screens. placement()
 * goes the other way and describes the window as it stands.
 */
#include "host/MainWindow.h"

#include "host/WindowPlacement.h"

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
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, content, screen->availableGeometry()));
    setWindowTitle(QStringLiteral("Quorvel"));
}

void MainWindow::restorePlacement(const WindowStateStore &store)
{
    QList<ScreenArea> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({primary->name(), primary->availableGeometry()});
    // The primary screen is already in front, where placeWindow() looks for its fallback, so it is
    // skipped here.
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append({screen->name(), screen->availableGeometry()});
    const WindowFrame frame = placeWindow(store.load(), screens, content, minimumContent);
    setGeometry(frame.geometry);
    // Maximized after the geometry is set, so that leaving that state returns to the restored
    // frame.
    if (frame.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

WindowFrame MainWindow::placement() const
{
    // A filled window's geometry() is the filled size, so the normal one is kept.
    const bool filled = isMaximized() || isFullScreen();
    return {.geometry = filled ? normalGeometry() : geometry(),
            .screen = screen() ? screen()->name() : QString(),
            .maximized = isMaximized()};
}

} // namespace quorvel::host
