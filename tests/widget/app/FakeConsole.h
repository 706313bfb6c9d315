// A console on the scripted API, signed in with the given roles in the console's own
// application, for exact counts and states the development server's seed does not hold.
#pragma once

#include "app/AccessApp.h"
#include "kit/VeltrinButton.h"
#include "state/KeychainSessionStore.h"
#include "state/SessionController.h"
#include "tests/support/FakeAccessApi.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/ManualClock.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

#include <QtTest>

#include <memory>

namespace quorvel::test {

struct FakeConsole {
    explicit FakeConsole(const QStringList &roles)
    {
        plugins.registerSecureStorage(storage);
        v1::LoginResponse login;
        login.set_token("token");
        login.mutable_person()->set_username("admin");
        whoAmI.mutable_person()->set_username("admin");
        whoAmI.mutable_person()->set_display_name("Ada Admin");
        auto *apps = whoAmI.add_apps();
        apps->set_app_id("quorvel");
        // An empty list still leaves the application entry in place, giving a person who has no
        // role in it.
        for (const QString &role : roles)
            apps->add_roles(role.toStdString());
        loginReply = login;
    }

    void launch()
    {
        window.resize(1320, 820);
        // The window is the parent and deletes this widget, so root is a plain pointer that must
        // not be deleted elsewhere.
        root = new app::AccessApp(controller, files, &window);
        root->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<VeltrinButton *>(QStringLiteral("login-submit")));
        // Signs in through the controller and not the form, but only once the login screen is up.
        // launch ends with both workspace and user present.
        controller.signIn(QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("123456"));
        QTRY_VERIFY(controller.workspace() && controller.user());
    }

    PluginRegistry plugins;
    std::shared_ptr<FakeSecureStorage> storage = std::make_shared<FakeSecureStorage>();
    state::KeychainSessionStore store{plugins};
    SelectorFileService files{plugins};
    v1::LoginResponse loginReply;
    v1::WhoAmIResponse whoAmI;
    std::function<void(FakeAccessApi &)> script;
    std::shared_ptr<FakeAccessApi> api;
    // Starts at the real time, so that server times made from the real time compare as they read.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // Ends the signed-in session as the server's expiry does.
    std::function<void()> expire;
    state::SessionController controller{store,
                                        [this](std::function<void()> onExpired) {
                                            expire = onExpired;
                                            api = std::make_shared<FakeAccessApi>(std::move(onExpired));
                                            api->answers.login.always(loginReply);
                                            api->answers.whoAmI.always(whoAmI);
                                            if (script)
                                                script(*api);
                                            return api;
                                        },
                                        clock};
    QWidget window;
    app::AccessApp *root = nullptr;
};

} // namespace quorvel::test
