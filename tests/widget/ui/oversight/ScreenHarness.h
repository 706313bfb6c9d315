// A signed-in session on a scripted API, its stores and navigation, and a kit window in
// which one section screen is shown, as the shell shows it.
#pragma once

#include "kit/VeltrinButton.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTextField.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "tests/component/state/Builders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/KitWindow.h"
#include "tests/support/Launch.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimers.h"
#include "ui/common/AppCommands.h"
#include "ui/common/Navigation.h"
#include "ui/common/ScreenContext.h"
#include "util/PluginRegistry.h"

#include <QVBoxLayout>
#include <QtTest>

namespace quorvel::test {

// Builds a signed-in console state around fakes, so that one section screen can be driven without
// a server. A test calls signIn first, which prepares the API and logs in, then show, which builds
// the screen from context() and lets its first loads finish. After that, click and type act on
// widgets looked up by object name, while label, find and alert read back what is visible. The
// stores reached through scope outlive a screen, so a test can delete it and show another one.
struct ScreenHarness {
    PluginRegistry plugins;
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    state::KeychainSessionStore sessions{plugins};
    FakeApiFactory apis;
    ManualClock clock;
    ManualTimers timers;
    // Members are built in the order they are declared, so the sessions, API factory, clock and
    // timers passed here have to stand above.
    state::SessionController controller{sessions, apis.factory(), clock, timers};
    state::WorkspaceScope scope{controller};
    ui::Navigation navigation;
    ui::AppCommands commands;
    FakeFileService files;
    KitWindow window;
    std::shared_ptr<FakeAccessApi> api;

    ScreenHarness()
    {
        plugins.registerSecureStorage(storage);
        new QVBoxLayout(window.home);
        window.home->layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~ScreenHarness()
    {
        // The screen goes first, while the controller, scope and navigation it was built from
        // still exist; the sign-out then runs to its end before they go.
        delete screen;
        launch(controller.signOut());
        settle();
    }

    ui::ScreenContext context() { return {controller, scope, navigation, commands, files, clock}; }

    // Signs `username` in with `roles` in the console's application; the workspace's first
    // loads get empty answers unless `script` gives others.
    void signIn(const QString &username, const QStringList &roles,
                const std::function<void(FakeAccessApi &)> &script = {})
    {
        api = apis.prepare();
        // The script runs before the login starts, so its answers are in place for the first
        // loads.
        if (script)
            script(*api);
        api->answers.login.reply(loginReply(username, "token-" + username));
        api->answers.whoAmI.always(whoAmI(username, roles));
        auto run = launch(controller.signIn(username, "password", "123456"));
        settle();
        QVERIFY(run->succeeded());
        // Counts and call lists in the tests therefore leave out what signing in asked for.
        api->clearCalls();
    }

    template <typename S> S *show()
    {
        auto *shown = new S(context());
        // The old pointer is overwritten, not deleted: a test that shows a second screen deletes
        // the first itself.
        screen = shown;
        window.home->layout()->addWidget(shown);
        shown->show();
        settle();
        return shown;
    }

    template <typename T = QWidget> T *find(const QString &id) const
    {
        // Hidden widgets with the same name are passed over, so a null result means absent or not
        // visible.
        for (auto *found : window.app->findChildren<T *>(id))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    VeltrinButton *button(const QString &id) const { return find<VeltrinButton>(id); }
    QString label(const QString &id) const
    {
        auto *shown = find<VeltrinLabel>(id);
        return shown ? shown->text() : QString();
    }
    void click(const QString &id) const
    {
        // A failed check leaves this helper, not the test that called it.
        auto *b = button(id);
        QVERIFY2(b, qPrintable(id));
        QVERIFY2(b->isActive(), qPrintable(id));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }
    void type(const QString &id, const QString &text) const
    {
        auto *field = find<VeltrinTextField>(id);
        QVERIFY2(field, qPrintable(id));
        field->controller()->setText(text);
    }
    // The open alert's title and message; empty when none is open.
    std::pair<QString, QString> alert() const
    {
        return {label(QStringLiteral("dialog-title")), label(QStringLiteral("dialog-message"))};
    }

    // Deleted by the destructor, so a test that deletes it without showing another sets it to
    // null.
    QWidget *screen = nullptr;
};

} // namespace quorvel::test
