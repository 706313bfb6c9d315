// The sign-in screens, started through the App entry point against the
// development identity server.
#include "ConsoleHarness.h"

#include "app/Root.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinTheme.h"
#include "ui/FirstSignInScreen.h"
#include "ui/LoginScreen.h"
#include "ui/common/EnrolmentPanel.h"
#include "ui/common/QrCodeView.h"
#include "ui/common/SecretBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
using Screen = app::Root::Screen;

namespace {

// A missing label gives an empty text, so QTRY_COMPARE can poll this while the screen is still
// being built.
QString labelText(const ConsoleHarness &console, const QString &name)
{
    auto *label = console.find<VeltrinLabel>(name);
    return label ? label->text() : QString();
}

// As with labels, a missing banner and an empty one look the same here. Tests that need to know
// whether it exists use find.
QString bannerText(const ConsoleHarness &console, const QString &name)
{
    auto *banner = console.find<VeltrinBanner>(name);
    return banner ? banner->text() : QString();
}

// The visible danger banners' texts.
QStringList errors(const ConsoleHarness &console)
{
    // Tests compare the whole list, not just its first entry, so a second error left standing also
    // fails them.
    QStringList texts;
    for (auto *banner : console.window->findChildren<VeltrinBanner *>())
        if (banner->isVisible() && banner->props().tone == VeltrinTone::danger)
            texts << banner->text();
    return texts;
}

// The colour a widget is drawn on, away from its content.
QColor backdrop(QWidget *widget)
{
    // The pixel near the top left corner lies outside the centred content. A missing widget gives
    // an invalid colour, which matches no palette colour, so the comparison fails without a crash.
    return widget ? widget->grab().toImage().pixelColor(2, 2) : QColor();
}

// Asks the window and not the application, so the answer does not depend on the window being the
// active one.
QWidget *focused(const ConsoleHarness &console)
{
    return console.window->focusWidget();
}

// Both "sessions: 4" and "sessions 4" give 4. A status without such a line gives -1, which a
// caller can tell from a true count of 0.
int sessionCount(const DevServer &server)
{
    const QString status = server.admin({QStringLiteral("status")});
    static const QRegularExpression sessions(QStringLiteral("sessions:?\\s*(\\d+)"));
    const auto match = sessions.match(status);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class SignInTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one, so a
    // forced dark theme cannot leak into the next test.
    void cleanup() { VeltrinTheme::force(std::nullopt); }

    void signInSurfacesUseTheirPaletteRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void signInSurfacesUseTheirPaletteRoles()
    {
        QFETCH(bool, dark);
        // Forced before any widget is made, and the palette is fetched after it, so the widgets
        // and the expected colours come from the same theme.
        VeltrinTheme::force(dark ? VeltrinBrightness::dark : VeltrinBrightness::light);
        const auto &pal = VeltrinTheme::palette();
        ConsoleHarness console(nullptr);
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-user")));
        QCOMPARE(backdrop(console.window->findChild<ui::LoginScreen *>()), pal.bar);

        // The box has no parent, so it is a window of its own and must be shown and exposed before
        // it is grabbed.
        ui::SecretBox box(QStringLiteral("Secret"), QStringLiteral("JBFHX9CSUMMI2IFV"),
                          QStringLiteral("secret"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect frame = box.findChild<QWidget *>(QStringLiteral("secret"))->parentWidget()->geometry();
        // The sample lies four pixels in from the frame's left edge at half height, past the
        // border. The value's parent widget is the frame, so its geometry gives the place.
        QCOMPARE(box.grab().toImage().pixelColor(frame.left() + 4, frame.center().y()), pal.card);
    }

    void launchWithoutSavedSessionFocusesUserName()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-user")));
        // The first thing the storage is asked for is the saved session, since its absence decides
        // that the login form is shown.
        QCOMPARE(console.storage->log.first(), QStringLiteral("read session.v1"));
        auto *user = console.find<VeltrinTextField>(QStringLiteral("login-user"));
        // The focus sits on the field's inner editor and not on the field widget itself, so the
        // editor is what has to be compared.
        QTRY_COMPARE(focused(console), user->editor());
        // A first launch has no ended session to report, so there must be no notice.
        QVERIFY(!console.find(QStringLiteral("login-notice")));
    }

    // A saved session the server no longer knows is forgotten; its user name stays.
    void rememberedUserNameFocusesPassword()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.remember(QStringLiteral("auditor"), QStringLiteral("not-a-session"));
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-password")));
        auto *user = console.find<VeltrinTextField>(QStringLiteral("login-user"));
        QCOMPARE(user->text(), QStringLiteral("auditor"));
        // With the user name filled in from storage, the password is the next thing to type and
        // gets the focus.
        QTRY_COMPARE(focused(console),
                     console.find<VeltrinTextField>(QStringLiteral("login-password"))->editor());
        // Removal is awaited, since it follows the server's refusal. The server has to be
        // reachable for this: the offline case keeps the session.
        QTRY_VERIFY(!console.storage->values.contains(state::KeychainSessionStore::sessionKey));
    }

    void signInWithCodeOpensShellAndRemembersSession()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"));
        // signIn types the one-time code unless told otherwise, so this sign-in needs no further
        // step.
        QTRY_COMPARE(app::Root::screenOf(console.controller()), Screen::shell);
        QTRY_VERIFY(console.find(QStringLiteral("sidebar-me")));
        const auto saved = state::KeychainSessionStore::decode(
            console.storage->values.value(state::KeychainSessionStore::sessionKey));
        // Decoding can fail, so the result is checked before its fields are read.
        QVERIFY(saved);
        QCOMPARE(saved->username, QStringLiteral("admin"));
        QVERIFY(!saved->token.isEmpty());

        // A new launch with that session opens the shell without signing in.
        ConsoleHarness again(&server);
        // Only the stored values are handed over, as a restart would find them. Everything else in
        // the second console is new, while the server is the same and still knows the token.
        again.storage->values = console.storage->values;
        again.launch();
        QTRY_VERIFY(again.signedIn());
        QTRY_VERIFY(again.find(QStringLiteral("sidebar-me")));
    }

    void missingCodeAsksForIt()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("admin"), false);
        // The exact text matters: it tells a missing code from a wrong password, and the focus
        // goes to a different field in each case.
        QTRY_COMPARE(bannerText(console, QStringLiteral("login-error")), ui::LoginScreen::codeMissingMessage);
        // The typed texts survive a refusal.
        QCOMPARE(console.find<VeltrinTextField>(QStringLiteral("login-password"))->text(),
                 server.password(QStringLiteral("admin")));
        // The button must be usable again after the refusal, or the user could not send the form a
        // second time.
        QVERIFY(console.find<VeltrinButton>(QStringLiteral("login-submit"))->isActive());
        // The fields were disabled while busy; the focus is back in the one to fix.
        QCOMPARE(focused(console), console.find<VeltrinTextField>(QStringLiteral("login-totp"))->editor());
    }

    void wrongPasswordShowsServerMessage()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-user")));
        console.type(QStringLiteral("login-user"), QStringLiteral("admin"));
        console.type(QStringLiteral("login-password"), QStringLiteral("wrong password"));
        // The code is a right one, so the password is the only thing the server can object to.
        console.type(QStringLiteral("login-totp"), server.totp(QStringLiteral("admin")));
        console.press(QStringLiteral("login-submit"));
        QTRY_VERIFY(!bannerText(console, QStringLiteral("login-error")).isEmpty());
        // The banner must not ask for a code when one was given. The server's wording is left
        // open; only the missing-code text is ruled out.
        QVERIFY(bannerText(console, QStringLiteral("login-error")) != ui::LoginScreen::codeMissingMessage);
        QVERIFY(!console.signedIn());
        QCOMPARE(focused(console),
                 console.find<VeltrinTextField>(QStringLiteral("login-password"))->editor());
    }

    void enterTwiceStartsOneSignIn()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        QTRY_VERIFY(console.find(QStringLiteral("login-user")));
        // Counted before signing in, because the server may already hold sessions and only the
        // difference matters.
        const int before = sessionCount(server);
        // Rules out the -1 of an unreadable status; otherwise the sum at the end would be built on
        // a failed reading.
        QVERIFY(before >= 0);
        console.type(QStringLiteral("login-user"), QStringLiteral("admin"));
        console.type(QStringLiteral("login-totp"), server.totp(QStringLiteral("admin")));
        console.type(QStringLiteral("login-password"), server.password(QStringLiteral("admin")));
        auto *password = console.find<VeltrinTextField>(QStringLiteral("login-password"));
        QTest::keyClick(password->editor(), Qt::Key_Return);
        // Checked without waiting: the first Enter must disable the field before control returns
        // to the event loop, or a quick second Enter could start another sign-in.
        QVERIFY(!password->editor()->isEnabled());
        // A key sent to the disabled field recurses inside the kit's field; the second
        // Enter goes to the field's handler directly.
        password->props().onSubmitted(password->text());
        QTRY_VERIFY(console.signedIn());
        // Two sign-ins would add two sessions: from 3 the count must go to 4, not 5.
        QCOMPARE(sessionCount(server), before + 1);
    }

    // Both steps: a new password, then an authenticator whose QR code an independent
    // decoder reads back, and a code computed by an independent tool.
    void firstSignInWithBothSteps()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        // This account has no authenticator yet, so there is no code to give.
        console.signIn(server, QStringLiteral("newcomer"), false);
        QTRY_COMPARE(app::Root::screenOf(console.controller()), Screen::firstSignIn);
        QTRY_COMPARE(labelText(console, QStringLiteral("first-step")),
                     QStringLiteral("First sign-in: step 1 of 2"));
        QCOMPARE(backdrop(console.window->findChild<ui::FirstSignInScreen *>()), VeltrinTheme::palette().bar);
        // Nothing is saved while steps are still open, so a restart at this point could not skip
        // them.
        QVERIFY(!console.storage->values.contains(state::KeychainSessionStore::sessionKey));

        console.type(QStringLiteral("first-new"), QStringLiteral("a-long-own-passphrase"));
        // The two texts differ only in the final "!". The form finds this itself, so the error is
        // compared at once without waiting for the server.
        console.type(QStringLiteral("first-again"), QStringLiteral("a-long-own-passphrase!"));
        console.press(QStringLiteral("first-save"));
        QCOMPARE(errors(console), QStringList{ui::FirstSignInScreen::differMessage});

        // A password the server refuses: its text is shown and the focus is back to type another.
        console.type(QStringLiteral("first-new"), QStringLiteral("correcthorsebatterystaple"));
        console.type(QStringLiteral("first-again"), QStringLiteral("correcthorsebatterystaple"));
        console.press(QStringLiteral("first-save"));
        // This refusal comes from the server and is awaited. value(0) gives an empty string for an
        // empty list, so polling is fine before the banner appears.
        QTRY_VERIFY(errors(console).value(0).startsWith(QStringLiteral("That password is too common.")));
        QCOMPARE(focused(console), console.find<VeltrinTextField>(QStringLiteral("first-new"))->editor());

        console.type(QStringLiteral("first-new"), QStringLiteral("a-long-own-passphrase"));
        console.type(QStringLiteral("first-again"), QStringLiteral("a-long-own-passphrase"));
        // Sent with Enter this time, so both ways of saving are covered.
        console.enter(QStringLiteral("first-again"));
        QTRY_COMPARE(labelText(console, QStringLiteral("first-step")),
                     QStringLiteral("First sign-in: step 2 of 2"));
        // Enrolment starts by itself; Cancel appears only with the code.
        QTRY_VERIFY(console.find(QStringLiteral("qr-code")));
        QVERIFY(console.find(QStringLiteral("first-cancel")));
        // The optional holds a value by now, because the QR code on screen is drawn from it.
        const QString uri = *console.controller().first()->otpauthUri;

        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        // A missing tool fails the test and does not skip it, so the picture never goes unchecked
        // unnoticed.
        QVERIFY2(!zbar.isEmpty(), "zbarimg is needed (package zbar-tools)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qr.png"));
        // The widget is saved just as it is drawn on screen, so its size, its margin and its
        // colours are tested together with the data in it.
        QVERIFY(console.find(QStringLiteral("qr-code"))->grab().toImage().save(file));
        QProcess decode;
        // The raw option prints the decoded text without the symbol type in front, and the quiet
        // one drops the summary. Only the final newline is left to trim before comparing.
        decode.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        QVERIFY(decode.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), uri);

        const QString secret = console.find<VeltrinSelectableText>(QStringLiteral("enrol-secret"))->text();
        // The secret shown for typing by hand has to be the one in the QR code, or the two ways to
        // enrol would give different codes.
        QVERIFY(uri.contains(QStringLiteral("secret=") + secret));
        console.press(QStringLiteral("secret-copy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        QCOMPARE(console.find<VeltrinButton>(QStringLiteral("secret-copy"))->props().label,
                 QStringLiteral("Copied"));

        // One digit too few, one too many, and the right length with a letter. All three are
        // refused by the panel itself, so the message is there at once.
        for (const QString &bad :
             {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12a456")}) {
            console.type(QStringLiteral("enrol-code"), bad);
            console.press(QStringLiteral("enrol-submit"));
            QCOMPARE(errors(console), QStringList{ui::EnrolmentPanel::codeRuleMessage});
        }
        // Computed from the secret on screen, the way an authenticator would. It is valid for a
        // short time only, so it is made just before it is needed.
        const QString code = oathtoolCode(secret);
        QVERIFY2(!code.isEmpty(), "oathtool is needed (package oathtool)");
        // A well-formed code the server refuses leaves the focus in the code field.
        console.type(QStringLiteral("enrol-code"),
                     code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
        // The code sent must be a wrong one: it is 000000, unless that happens to be the right
        // code, and then 111111.
        console.press(QStringLiteral("enrol-submit"));
        // The rule message from the loop may still be visible when the request starts. Waiting for
        // just any error could accept that old one, so it is excluded.
        QTRY_VERIFY(!errors(console).isEmpty() &&
                    errors(console) != QStringList{ui::EnrolmentPanel::codeRuleMessage});
        QCOMPARE(focused(console), console.find<VeltrinTextField>(QStringLiteral("enrol-code"))->editor());
        // Spaces around the code must be dropped before the length is checked: with them the text
        // has nine characters, not six.
        console.type(QStringLiteral("enrol-code"), QStringLiteral("  ") + code + QStringLiteral(" "));
        console.enter(QStringLiteral("enrol-code"));
        QTRY_VERIFY(console.signedIn());
        QTRY_COMPARE(app::Root::screenOf(console.controller()), Screen::shell);
        // Only now, with both steps done, is the session stored.
        QVERIFY(console.storage->values.contains(state::KeychainSessionStore::sessionKey));
    }

    void passwordLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        // Both limits are inclusive: 12 and 128 characters are sent, 11 and 129 are refused. Each
        // limit is tested on both of its sides.
        QTest::newRow("11") << 11 << false;
        QTest::newRow("12") << 12 << true;
        QTest::newRow("128") << 128 << true;
        QTest::newRow("129") << 129 << false;
    }

    void passwordLength()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        // This account signs in with a code and still has to choose its own password, which is why
        // there is only one step.
        console.signIn(server, QStringLiteral("ben.carter"));
        QTRY_VERIFY(console.find(QStringLiteral("first-new")));
        // Only one step: the factor is enrolled already.
        QCOMPARE(labelText(console, QStringLiteral("first-step")),
                 QStringLiteral("First sign-in: step 1 of 1"));
        QString password;
        // Repeats a pattern of 14 characters up to the wanted length: 11 takes only the start of
        // it, 129 takes nine full rounds and three more. The mixed characters keep the server from
        // refusing it as too common.
        for (int i = 0; password.size() < length; ++i)
            password += QChar(u"Qx7-vR2m#Lp9wZ"[i % 14]);
        console.type(QStringLiteral("first-new"), password);
        console.type(QStringLiteral("first-again"), password);
        console.press(QStringLiteral("first-save"));
        if (sent) {
            QTRY_VERIFY(console.signedIn());
        } else {
            QCOMPARE(errors(console), QStringList{ui::FirstSignInScreen::lengthMessage});
            // Gives a request sent by mistake time to finish. If one had gone through, the
            // password step would be done and the flag below no longer set.
            QTest::qWait(100);
            QVERIFY(console.controller().first()->mustChangePassword);
        }
    }

    void enrolmentOnlyIsOneStepAndCancels()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        // The opposite case: the password is already the user's own and only the authenticator is
        // missing.
        console.signIn(server, QStringLiteral("clara.nilsen"), false);
        QTRY_COMPARE(labelText(console, QStringLiteral("first-step")),
                     QStringLiteral("First sign-in: step 1 of 1"));
        QTRY_VERIFY(console.find(QStringLiteral("qr-code")));
        console.press(QStringLiteral("first-cancel"));
        QTRY_COMPARE(app::Root::screenOf(console.controller()), Screen::login);
        QTRY_VERIFY(console.find(QStringLiteral("login-password")));
        // Cancelling is the user's own choice, so the login form must not claim that a session
        // ended.
        QVERIFY(!console.find(QStringLiteral("login-notice")));
    }

    void expiredSessionReturnsToLoginWithNotice()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("auditor"));
        QTRY_VERIFY(console.signedIn());
        // Ended on the server, behind the console's back. The console finds out only when it next
        // asks, which refreshUser makes it do.
        server.admin({QStringLiteral("end-sessions"), QStringLiteral("auditor")});
        console.controller().refreshUser();
        QTRY_COMPARE(bannerText(console, QStringLiteral("login-notice")),
                     state::SessionController::sessionEndedMessage);
        // A session known to be over must not be left in storage for the next launch to try.
        QVERIFY(!console.storage->values.contains(state::KeychainSessionStore::sessionKey));
    }

    void changePasswordFromTheMenu()
    {
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, QStringLiteral("member"));
        QTRY_VERIFY(console.signedIn());
        auto *item = console.window->findChild<QAction *>(QStringLiteral("menu-change-password"));
        QVERIFY(item);
        item->trigger();
        QTRY_VERIFY(console.find(QStringLiteral("password-old")));
        console.type(QStringLiteral("password-old"), server.password(QStringLiteral("member")));
        console.type(QStringLiteral("password-new"), QStringLiteral("short"));
        console.press(QStringLiteral("password-save"));
        // The repeat field is still empty at this point, so the new passwords differ as well. Only
        // the length message is shown, which fixes the order of the two checks.
        QCOMPARE(errors(console), QStringList{ui::FirstSignInScreen::lengthMessage});
        console.type(QStringLiteral("password-new"), QStringLiteral("a-fresh-own-passphrase"));
        console.type(QStringLiteral("password-again"), QStringLiteral("a-fresh-own-passphrase?"));
        console.press(QStringLiteral("password-save"));
        // The new message takes the place of the length one, as the list holds a single error.
        QCOMPARE(errors(console), QStringList{QStringLiteral("The two new passwords differ.")});
        console.type(QStringLiteral("password-again"), QStringLiteral("a-fresh-own-passphrase"));
        console.enter(QStringLiteral("password-again"));
        QTRY_VERIFY(console.find(QStringLiteral("password-done")));
        console.press(QStringLiteral("password-done"));
        // Closing the sheet is awaited, because its widgets can outlast the press for a moment.
        QTRY_VERIFY(!console.window->findChild<QWidget *>(QStringLiteral("password-done")));
        // Changing the password must not end the session in which it was changed.
        QVERIFY(console.signedIn());
    }
};

QTEST_MAIN(SignInTest)
#include "test_sign_in.moc"
