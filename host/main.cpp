#include "app/Main.h"
#include "host/MainWindow.h"
#include "host/Plugins.h"
#include "util/PluginRegistry.h"
#include "util/ProcessMemory.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    quorvel::keepFreedMemory();
    QApplication application(argc, argv);
    // Closing the main window quits.
    QApplication::setQuitOnLastWindowClosed(true);
    // macOS restores the window's frame through its restorable state; the console
    // itself restores nothing but the saved session.

    quorvel::PluginRegistry plugins;
    quorvel::host::MainWindow window;
    quorvel::host::registerGeneratedPlugins(plugins, &window);
    const auto console = quorvel::app::start(&window, plugins);
    window.show();
    const int status = QApplication::exec();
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
