// A console signed in to the development server with one section screen shown, and the
// timing helpers the benchmarks of the screens share.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "DevServerFixture.h"
#include "api/GrpcAccessApi.h"
#include "kit/VeltrinApp.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenContext.h"
#include "util/Clock.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

namespace quorvel::bench {

using Steady = std::chrono::steady_clock;

inline double millis(Steady::duration d)
{
    // The floating-point duration keeps fractions: 1500 microseconds give 1.5, where a cast to
    // whole milliseconds would give 1.
    return std::chrono::duration<double, std::milli>(d).count();
}

inline // Runs the event loop until `done` holds or `ms` pass.
    bool
    spinUntil(const std::function<bool()> &done, int ms = 30000)
{
    const auto until = Steady::now() + std::chrono::milliseconds(ms);
    // Without a flag to wait for events, processEvents returns once nothing is pending, so a quiet
    // loop polls without sleeping and adds no wait to what is timed. The 5 ms limit brings a busy
    // loop back to `done`; a single long handler can still overrun the deadline.
    while (!done() && Steady::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met in the last turn counts even if the time ran out in it.
    return done();
}

// A signed-in console's state and a window to show one section screen in.
struct Console {
    // Declared before `sessions` and `files`, which are constructed from it; members are destroyed
    // in reverse order, so it also outlives them.
    PluginRegistry plugins;
    state::KeychainSessionStore sessions{plugins};
    std::unique_ptr<state::SessionController> controller;
    std::unique_ptr<state::WorkspaceScope> scope;
    ui::Navigation navigation;
    ui::AppCommands commands;
    std::shared_ptr<test::FakeFileSelector> selector = std::make_shared<test::FakeFileSelector>();
    SelectorFileService files{plugins};
    QWidget *home = new QWidget;
    std::unique_ptr<VeltrinApp> window;

    Console(const test::DevServer &server, const QString &user)
    {
        plugins.registerFileSelector(selector);
        const api::ChannelTarget target{server.address(), server.serverName()};
        const QByteArray ca = server.caPem();
        // The factory takes `ca` and `target` by value, since both are locals of this constructor
        // and the controller keeps running after it.
        controller =
            std::make_unique<state::SessionController>(sessions, [ca, target](std::function<void()> expired) {
                return std::make_shared<api::GrpcAccessApi>(ca, std::move(expired), target);
            });
        scope = std::make_unique<state::WorkspaceScope>(*controller);
        test::awaitSync(controller->signIn(user, server.password(user), server.totp(user)));
        new QVBoxLayout(home);
        window = std::make_unique<VeltrinApp>(VeltrinAppProps{
            .home = home, .appTitle = "Bench", .theme = {}, .navigatorKey = {}, .builder = {}});
        window->resize(1320, 820);
        window->show();
    }
    ~Console()
    {
        // The window goes first, while the controller and scope its screens may use still exist
        // and before the sign-out changes their state.
        window.reset();
        test::awaitSync(controller->signOut());
    }
    ui::ScreenContext context()
    {
        return {*controller, *scope, navigation, commands, files, Clock::system()};
    }
    template <typename T = QWidget> T *find(const QString &id) const
    {
        // An id may occur more than once, so hidden matches are passed over; isVisible() is also
        // false when an ancestor is hidden. Null when nothing matching is on show.
        for (auto *found : window->findChildren<T *>(id))
            if (found->isVisible())
                return found;
        return nullptr;
    }
};

// Milliseconds from now until `widget` has been painted and the loop has turned once after.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    // A point in time, not a duration: the caller subtracts its own start. Empty until a paint has
    // been seen, and overwritten by later paints.
    std::optional<Steady::time_point> painted;
    void reset() { painted.reset(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the event before the widget has painted, so the time is taken from a
        // zero timer, which fires after the paint is delivered. Further paints before it fires
        // share that one timer.
        if (event->type() == QEvent::Paint && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                painted = Steady::now();
                m_pending = false;
            });
        }
        // False passes the event on; true would keep the widget from painting.
        return false;
    }

private:
    bool m_pending = false;
};

} // namespace quorvel::bench
