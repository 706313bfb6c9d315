// What the drills share: a console's state signed in to the development
// server, an independent second client, and small readers of the server's
// admin answers.
#pragma once

#include "DevServerFixture.h"
#include "api/GrpcAccessApi.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "state/WatchController.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/Launch.h"
#include "util/PluginRegistry.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace quorvel::test {

// Connects a console's real session state to a running development server and lets a drill observe
// it. DrillConsole signs in through its controller, waits by turning the Qt event loop, and counts
// what the controller's change signal reveals. secondClient bypasses that state and talks to the
// same server on a session of its own, while statusFigure reads the server's view as text. The
// DevServer has to outlive each console made from it.
constexpr int drillWaitMs = 20000;

inline std::shared_ptr<api::GrpcAccessApi> apiFor(const DevServer &server, std::function<void()> onExpired)
{
    return std::make_shared<api::GrpcAccessApi>(server.caPem(), std::move(onExpired),
                                                api::ChannelTarget{server.address(), server.serverName()});
}

// A console's state on an in-memory secure store, counting its sign-outs.
struct DrillConsole {
    PluginRegistry plugins;
    // Shared with the plugin registry, so a test can look into the stored values while the console
    // uses them.
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    // The order of these members matters: the store refers to plugins and the controller to the
    // store, so each is built after, and destroyed before, what it uses.
    state::KeychainSessionStore store{plugins};
    state::SessionController controller;
    int signOuts = 0;
    int messagesShown = 0;

    // The factory keeps a reference to the server and uses it whenever the controller asks for an
    // API object, not only during construction.
    explicit DrillConsole(const DevServer &server)
        : controller(store, [&server](std::function<void()> onExpired) { return apiFor(server, onExpired); })
    {
        plugins.registerSecureStorage(storage);
        // Counts transitions, not signals: states of signed in, out, out give one sign-out.
        // Likewise a message that directly replaces another is not counted again.
        QObject::connect(&controller, &state::SessionController::changed, [this] {
            const bool now = signedIn();
            if (wasSignedIn && !now)
                ++signOuts;
            const bool message = controller.message().has_value();
            if (message && !hadMessage)
                ++messagesShown;
            wasSignedIn = now;
            hadMessage = message;
        });
    }
    ~DrillConsole()
    {
        if (controller.workspace())
            awaitSync(controller.signOut());
    }

    bool signedIn() const { return controller.workspace() && controller.user(); }
    // Dereferences without a check, so call it only while signed in.
    state::Workspace &workspace() const { return *controller.workspace(); }

    bool signIn(const DevServer &server, const QString &user)
    {
        auto run = launch(controller.signIn(user, server.password(user), server.totp(user)));
        // The order matters: the result is looked at only once the run has finished within the
        // time limit.
        return QTest::qWaitFor([&] { return run->finished; }, drillWaitMs) && run->succeeded() && signedIn();
    }

    // Signed in, with the event stream open.
    bool signInLive(const DevServer &server, const QString &user)
    {
        // The workspace can disappear while waiting, so each poll checks signedIn() again before
        // touching it.
        return signIn(server, user) &&
               QTest::qWaitFor(
                   [this] {
                       return signedIn() &&
                              controller.workspace()->status().status() == state::WatchStatus::live;
                   },
                   drillWaitMs);
    }

private:
    bool wasSignedIn = false;
    bool hadMessage = false;
};

// Another console making changes on its own session.
inline std::shared_ptr<api::GrpcAccessApi> secondClient(const DevServer &server, const QString &user)
{
    // Expiry is ignored here, and the token is set by hand because no SessionController does it
    // for this client.
    auto other = apiFor(server, [] {});
    const auto reply = awaitSync(other->login(user, server.password(user), server.totp(user)));
    other->setToken(QString::fromStdString(reply.token()));
    return other;
}

// A number from the admin tool's `status`, e.g. "last event".
inline qint64 statusFigure(const DevServer &server, const QString &name)
{
    // The name is escaped so that it matches literally: "last event: 42" gives 42. A missing line
    // gives -1, which cannot be confused with a real count of 0.
    const QRegularExpression line(QRegularExpression::escape(name) + QStringLiteral(": (\\d+)"));
    const auto match = line.match(server.admin({QStringLiteral("status")}));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace quorvel::test
