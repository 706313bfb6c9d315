#include "app/Main.h"
#include "host/MainWindow.h"
#include "host/Plugins.h"
#include "util/PluginRegistry.h"
#include "util/ProcessMemory.h"
#include "util/WindowState.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory();
    QApplication application(argc, argv);
    // Closing the main window quits.
    QApplication::setQuitOnLastWindowClosed(true);

    quorvel::PluginRegistry plugins;
    quorvel::host::MainWindow window;
    quorvel::host::registerGeneratedPlugins(plugins, &window);
    // The window comes back where it was; the console itself restores nothing but the
    // saved session.
    if (auto *state = plugins.windowState())
        window.restorePlacement(*state);
    const auto console = quorvel::app::start(&window, plugins);
    window.show();
    const int status = QApplication::exec();
    // However the run ended (the window closed, Quit, an update), the frame is kept.
    if (auto *state = plugins.windowState())
        state->save(window.placement());
    // The session's calls finish and its watch stream ends before the process does; a
    // call the server leaves unanswered holds the exit up for a few seconds at most.
    if (!console)
        return status;
    auto stopping = quorvel::app::stop(console);
    if (!stopping.isReady()) {
        auto quitting = stopping.then([] { QCoreApplication::quit(); });
        QTimer::singleShot(std::chrono::seconds(3), QCoreApplication::instance(), &QCoreApplication::quit);
        QApplication::exec();
    }
    return status;
}
