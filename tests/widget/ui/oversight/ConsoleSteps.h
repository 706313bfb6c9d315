// Steps the tests of the whole console against the development server share.
#pragma once

#include "tests/widget/app/ConsoleHarness.h"

namespace quorvel::test {

// A development server and a console signed in to it as `user`.
struct SignedInConsole {
    explicit SignedInConsole(const QString &user)
    {
        console.launch();
        console.signIn(server, user);
        QTRY_VERIFY(console.signedIn());
    }

    DevServer server;
    ConsoleHarness console{&server};
};

inline void openSection(const ConsoleHarness &console, const QString &section)
{
    QTRY_VERIFY(console.find("sidebar-" + section));
    auto *item = console.find("sidebar-" + section);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
}

// Keyboard focus needs the window to be the active one.
inline void activate(const ConsoleHarness &console)
{
    console.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(console.window.get()));
}

} // namespace quorvel::test
