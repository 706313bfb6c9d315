#include "app/Main.h"

#include "api/ApiError.h"
#include "api/PilotCa.h"
#include "api/ServerApi.h"
#include "app/AccessApp.h"
#include "kit/KitStyle.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "update/Updater.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::app {

namespace {

// Qt's accessibility categories log the names of what is on screen, and the enrolment
// secret's name is the secret: their debug lines stay off whatever QT_LOGGING_RULES asks.
QLoggingCategory::CategoryFilter qtFilter = nullptr;

void keepScreenTextOutOfLogs(QLoggingCategory *category)
{
    if (qtFilter)
        qtFilter(category);
    if (qstrncmp(category->categoryName(), "qt.accessibility", 16) == 0)
        category->setEnabled(QtDebugMsg, false);
}

} // namespace

class Console {
public:
    Console(const PluginRegistry &plugins, QByteArray ca, api::ChannelTarget target)
        : store(plugins), files(plugins),
          controller(store,
                     [ca = std::move(ca), target = std::move(target)](std::function<void()> onExpired) {
                         // The first one loads gRPC: the start does without it.
                         return api::makeServerApi({ca, std::move(onExpired), target});
                     })
    {
    }
    ~Console() { delete root.data(); }

    state::KeychainSessionStore store;
    SelectorFileService files;
    state::SessionController controller;
    QPointer<AccessApp> root;
};

std::shared_ptr<Console> start(QWidget *window, const PluginRegistry &plugins, StartOptions options)
{
    // 1. The toolkit: the host has made the application object.
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    if (static bool filtered = false; !filtered) {
        qtFilter = QLoggingCategory::installFilter(keepScreenTextOutOfLogs);
        filtered = true;
    }
    installKitStyle();
    // 2. The one updater: every channel made from here on reports to it; its launch
    //    check runs beside the rest.
    update::Updater::install();

    // 3. The one step waited for.
    QByteArray ca;
    try {
        ca = options.caPath.isEmpty() ? api::loadPilotCa() : api::loadPilotCa(options.caPath);
    } catch (const api::ApiError &) {
        return nullptr;
    }

    // 4.-5. The saved session store and the controller with its API factory.
    auto console = std::make_shared<Console>(plugins, std::move(ca), std::move(options.target));
    // The saved session is what the first screen after the waiting one depends on: the
    // platform's store answers while the window is built and drawn.
    console->store.readAhead();

    // 6.-7. The root control, in the window.
    console->root = new AccessApp(console->controller, console->files, nullptr,
                                  {.notifier = plugins.notifier(), .settings = plugins.windowState()});
    auto *layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(console->root);
    return console;
}

AccessApp *rootOf(const Console &console)
{
    return console.root;
}

QCoro::Task<> stop(std::shared_ptr<Console> console)
{
    delete console->root.data();
    auto shutDownCall = console->controller.shutDown();
    co_await std::move(shutDownCall);
    if (auto *updater = update::Updater::installed()) {
        auto settling = updater->settle();
        co_await std::move(settling);
    }
}

} // namespace quorvel::app
