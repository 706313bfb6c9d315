// A console started through the App entry point inside a window, against a
// development identity server (or an address where nothing listens), with an
// in-memory secure store.
#pragma once

#include "api/UpdateChannel.h"
#include "app/AccessApp.h"
#include "app/Main.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinTextField.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakePlugins.h"
#include "util/PluginRegistry.h"

#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace quorvel::test {

// The current code of a base32 TOTP secret; empty without oathtool.
inline QString oathtoolCode(const QString &secret)
{
    QProcess oath;
    oath.start(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("-b"), secret});
    // waitForFinished is also false when the program cannot be started, so a machine without
    // oathtool gets the empty result.
    if (!oath.waitForFinished(10000) || oath.exitCode() != 0)
        return {};
    return QString::fromUtf8(oath.readAllStandardOutput()).trimmed();
}

class ConsoleHarness {
public:
    // Against `server`; none: against a loopback port where nothing listens.
    explicit ConsoleHarness(const DevServer *server)
    {
        plugins.registerSecureStorage(storage);
        plugins.registerFileSelector(fileSelector);
        if (server) {
            target = {server->address(), server->serverName()};
        } else {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            target = {QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()),
                      QStringLiteral("identity.quorvel.test")};
        }
    }

    // Ends as the console does when the process quits, with what sessions ended earlier
    // still had in flight.
    ~ConsoleHarness()
    {
        if (console)
            awaitSync(app::stop(console));
        console.reset();
        window.reset();
        settle();
    }

    void remember(const QString &username, const QString &token)
    {
        storage->values[state::KeychainSessionStore::sessionKey] =
            state::KeychainSessionStore::encode({username, token});
    }

    // Starts the console and shows its window.
    void launch()
    {
        window = std::make_unique<QWidget>();
        window->resize(1320, 820);
        console = app::start(window.get(), plugins,
                             {.caPath = devPkiDir() + QStringLiteral("/ca.crt"), .target = target});
        QVERIFY(console);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    app::AccessApp *root() const { return app::rootOf(*console); }
    state::SessionController &controller() const { return root()->controller(); }

    // Null when nothing visible has this name and type, so it can be polled as a condition. A
    // widget counts as visible only if its ancestors are shown too.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        // Hidden steps keep their widgets, so a name can occur more than once.
        for (auto *found : window->findChildren<T *>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }

    void type(const QString &field, const QString &text) const
    {
        auto *f = find<VeltrinTextField>(field);
        QVERIFY2(f, qPrintable(field));
        f->controller()->setText(text);
    }

    // An inactive button is reported here by name, not later as a screen that never came.
    void press(const QString &button) const
    {
        auto *b = find<VeltrinButton>(button);
        QVERIFY2(b, qPrintable(button));
        QVERIFY2(b->isActive(), qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Enter in a one-line field.
    void enter(const QString &field) const
    {
        auto *f = find<VeltrinTextField>(field);
        QVERIFY2(f, qPrintable(field));
        QTest::keyClick(f->editor(), Qt::Key_Return);
    }

    // Returns once the form is submitted, so callers must wait for the outcome themselves. With
    // withCode false the code stays empty, as for a first sign-in that leads to the QR code.
    void signIn(const DevServer &server, const QString &user, bool withCode = true) const
    {
        QTRY_VERIFY(find(QStringLiteral("login-user")));
        type(QStringLiteral("login-user"), user);
        type(QStringLiteral("login-password"), server.password(user));
        type(QStringLiteral("login-totp"), withCode ? server.totp(user) : QString());
        press(QStringLiteral("login-submit"));
    }

    bool signedIn() const { return controller().workspace() && controller().user(); }

    PluginRegistry plugins;

    // The save panel: cancels until a test gives it a choice.

    std::shared_ptr<FakeFileSelector> fileSelector = std::make_shared<FakeFileSelector>();
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    api::ChannelTarget target;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<app::Console> console;
};

} // namespace quorvel::test
