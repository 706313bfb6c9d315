#pragma once

// A window with the kit's root, as the console has one: overlays open over `home`.

#include "kit/VeltrinApp.h"

#include <QTest>
#include <QWidget>

namespace quorvel::test {

struct KitWindow {
    KitWindow()
    {
        home = new QWidget;
        app = new VeltrinApp(
            {.home = home, .appTitle = "Test", .theme = {}, .navigatorKey = {}, .builder = {}});
        app->resize(800, 600);
        app->show();
        activate();
    }
    ~KitWindow() { delete app; }
    KitWindow(const KitWindow &) = delete;
    KitWindow &operator=(const KitWindow &) = delete;

    void activate()
    {
        app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app));
    }
    VeltrinNavigator *nav() const { return app->navigator(); }

    QWidget *home;
    VeltrinApp *app;
};

} // namespace quorvel::test
