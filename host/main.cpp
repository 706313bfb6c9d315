#include "app/Main.h"
#include "host/MainWindow.h"
#include "host/Plugins.h"
#include "util/PluginRegistry.h"
#include "util/ProcessMemory.h"

#include <QApplication>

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
    return status;
}
