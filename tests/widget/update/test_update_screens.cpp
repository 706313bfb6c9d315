/*
 * Drives the update screens through real widgets and a local ReleaseHost, then checks what is
 * visible, enabled, focused and exposed to accessibility. For each test, init() makes a fresh
 * folder and a listening host. A test then usually publishes a signed manifest, builds an Updater,
 * puts a Window on top of it and starts a check or sends a server signal. The running build is 10,
 * so build 11 counts as newer and build 10 as up to date. The updater is declared before the
 * Window so that the Window, which works on a raw pointer to it, is destroyed first.
 */
#include <QtTest>

#include "ReleaseFixture.h"
#include "ReleaseHost.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/AwaitSync.h"
#include "update/Updater.h"
#include "update/screens/UpdateButton.h"
#include "update/screens/UpdateHost.h"
#include "update/screens/UpdateMenuItems.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::update;
using quorvel::release::ReleaseHost;

namespace {

// What a person sees of one screen: its visible rows by key and its buttons.
struct Seen {
    QMap<QString, QString> texts;
    QStringList buttons;        // visible, in order
    QStringList enabledButtons; // of those
};

// Returns an empty result for a null or hidden screen, so a test can pass a card that was never
// made. Labels without an object name are left out because they have no key; showsText() finds
// those by their text.
Seen seen(QWidget *screen)
{
    Seen result;
    // This early return is needed because isVisibleTo(screen) ignores whether the screen itself is
    // hidden: labels in a hidden card would still count as visible.
    if (!screen || !screen->isVisible())
        return result;
    for (auto *label : screen->findChildren<QLabel *>())
        if (label->isVisibleTo(screen) && !label->objectName().isEmpty())
            result.texts.insert(label->objectName(), label->text());
    for (auto *button : screen->findChildren<UpdateButton *>())
        if (button->isVisibleTo(screen)) {
            result.buttons << button->objectName();
            if (button->isEnabled())
                result.enabledButtons << button->objectName();
        }
    return result;
}

// Needs an existing screen, unlike seen(), and compares the whole label text, so "Quorvel 1.0.1"
// does not match "Quorvel 1.0.1 is available".
bool showsText(QWidget *screen, const QString &text)
{
    for (auto *label : screen->findChildren<QLabel *>())
        if (label->isVisibleTo(screen) && label->text() == text)
            return true;
    return false;
}

} // namespace

class UpdateScreensTest : public QObject {
    Q_OBJECT

    test::TestSigner m_signer;
    std::unique_ptr<ReleaseHost> m_host;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_bundle;
    // Counts calls of the quit callback handed to the Updater, so that pressing Quit can be tested
    // without ending the test process.
    int m_quits = 0;

    // Without an argument the updater believes it runs from inside the bundle folder made by
    // init(). A path outside an .app folder brings up the location problem instead. Call it after
    // init() has set m_host, since the manifest address is taken from the host here and stays with
    // this updater.
    std::unique_ptr<Updater> updater(QString executable = {})
    {
        return std::make_unique<Updater>(test::updaterSettings(
            m_host->urlFor(QStringLiteral("manifest.json")), m_signer,
            m_root->filePath(QStringLiteral("update")),
            executable.isEmpty() ? m_bundle + QStringLiteral("/Contents/MacOS/Quorvel") : executable,
            [this] { ++m_quits; }));
    }

    // Serves only the manifest, signed by the same signer that the updater's settings are made
    // from. The 4000 bytes stand for the zip it describes; a test that downloads has to serve the
    // same bytes as release.zip itself.
    void publish(qint64 seq, qint64 build)
    {
        m_host->serveBytes(QStringLiteral("manifest.json"),
                           m_signer.manifest(seq, build, m_host->urlFor(QStringLiteral("release.zip")),
                                             QByteArray(4000, 'z')));
    }

    // The console under the host: a field that must lose its keys while blocked.
    struct Window {
        QWidget console;
        // The field and the button are children of the console, which deletes them, so the console
        // has to be declared before them.
        QLineEdit *field = new QLineEdit(&console);
        QPushButton *signIn = new QPushButton(QStringLiteral("Sign in"), &console);
        std::unique_ptr<UpdateHost> host;
        // Looked up on every call because the widget may not exist yet; the result is null until
        // then, and cardShown() and blockingShown() allow for that.
        QWidget *card() const { return host->findChild<QWidget *>(QStringLiteral("update-card")); }
        QWidget *blocking() const { return host->findChild<QWidget *>(QStringLiteral("update-required")); }
        // Each is made when it is first shown.
        bool cardShown() const { return card() && card()->isVisible(); }
        bool blockingShown() const { return blocking() && blocking()->isVisible(); }
        explicit Window(Updater *updater)
        {
            field->setObjectName(QStringLiteral("console-field"));
            host = std::make_unique<UpdateHost>(&console, updater);
            // The card's position is checked against this size, so a change here also changes the
            // expected numbers in cardOffersAnOptionalRelease().
            host->resize(900, 640);
            host->show();
            // Keyboard focus is given only to widgets in the active window, so the focus checks
            // depend on this wait.
            QApplication::setActiveWindow(host.get());
            QVERIFY(QTest::qWaitForWindowActive(host.get()));
        }
        // The console is a member, not a heap object. Were it still a child of the host, the host,
        // which is destroyed first, would delete it, and it would then be destroyed a second time
        // as a member.
        ~Window() { console.setParent(nullptr); }
    };

private slots:
    // Qt Test calls this before each test function and before each data row, so no files, faults
    // or quit counts carry over. Replacing m_root also deletes the previous folder.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_root->filePath(QStringLiteral("Apps")));
        m_bundle = m_root->filePath(QStringLiteral("Apps/Quorvel.app"));
        QDir().mkpath(m_bundle + QStringLiteral("/Contents/MacOS"));
        m_host = std::make_unique<ReleaseHost>(test::hostCertificate(), test::hostKey());
        QVERIFY(m_host->listen());
        m_quits = 0;
    }

    // A null updater is a valid setup: the console stays usable, no screen is created and the menu
    // gets no items.
    void withoutUpdaterOnlyHoldsTheConsole()
    {
        Window window(nullptr);
        QVERIFY(!window.card() && !window.blocking());
        QVERIFY(window.console.isEnabled());
        QCOMPARE(updateMenuItems(&window.console, nullptr).size(), 0);
    }

    void cardOffersAnOptionalRelease()
    {
        publish(7, 11);
        auto u = updater();
        Window window(u.get());
        // A newer release is already published here, yet no screen may exist until a check has
        // found it.
        QVERIFY(!window.card() && !window.blocking());
        test::awaitSync(u->checkAtLaunch());
        const Seen card = seen(window.card());
        QCOMPARE(card.texts.value(QStringLiteral("update-title")),
                 QStringLiteral("Quorvel 1.0.1 is available"));
        QVERIFY(showsText(window.card(), QStringLiteral("What is new.")));
        QCOMPARE(card.buttons, (QStringList{QStringLiteral("update-later"), QStringLiteral("update-now")}));
        QCOMPARE(card.enabledButtons, card.buttons);
        QVERIFY(!window.blockingShown());
        QVERIFY(window.console.isEnabled());
        QCOMPARE(window.card()->width(), 380);
        // QRect::right() is x + width - 1, hence the + 1. With a 16 pixel margin the 380 wide card
        // starts at 504, right() is 883, and 883 + 1 equals 900 - 16. Vertically, bottom() is 623
        // and 623 + 1 equals 640 - 16.
        QCOMPARE(window.card()->geometry().right() + 1, 900 - 16);
        QCOMPARE(window.card()->geometry().bottom() + 1, 640 - 16);

        QTest::keyClick(window.card()->findChild<UpdateButton *>(QStringLiteral("update-later")),
                        Qt::Key_Space);
        // Later has two effects: the updater remembers the dismissal and the card disappears.
        QVERIFY(u->dismissed());
        QVERIFY(!window.cardShown());
    }

    void cardShowsTheLocationProblemAndWithholdsTheUpdate()
    {
        publish(7, 11);
        // This path lies in the temporary folder but in no .app folder. The newer release is still
        // announced, but Later is the one button that can be pressed.
        auto u = updater(m_root->filePath(QStringLiteral("loose/quorvel")));
        Window window(u.get());
        test::awaitSync(u->checkAtLaunch());
        const Seen card = seen(window.card());
        QCOMPARE(card.texts.value(QStringLiteral("update-location")),
                 QStringLiteral(
                     "This copy of Quorvel is not running from an app bundle, so it cannot update itself."));
        QCOMPARE(card.enabledButtons, QStringList{QStringLiteral("update-later")});
    }

    void cardShowsInfoAndErrorsWithOk_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("up to date") << true << "update-info"
                                    << "Quorvel is up to date (Version 1.0.0 Beta (10)).";
        // The text is compared as a prefix, so whatever follows the opening parenthesis is left
        // open.
        QTest::newRow("offline") << false << "update-error"
                                 << "Cannot reach the update store (";
    }

    void cardShowsInfoAndErrorsWithOk()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, key);
        QFETCH(QString, text);
        publish(7, 10);
        auto u = updater();
        // Must come after updater(), which has already taken the old host's address. The
        // replacement is never told to listen, so nothing answers at that address.
        if (!reachable) // the updater's host goes away
            m_host = std::make_unique<ReleaseHost>(test::hostCertificate(), test::hostKey());
        Window window(u.get());
        // The same result is handled in two ways: the launch check keeps it to itself, while
        // checkNow() puts it on the card with an OK button. Both data rows go through both checks.
        test::awaitSync(u->checkAtLaunch());
        QVERIFY2(!window.cardShown(), "nothing shown after a background check");
        test::awaitSync(u->checkNow());
        const Seen card = seen(window.card());
        QVERIFY2(card.texts.value(key).startsWith(text), qPrintable(card.texts.value(key)));
        QCOMPARE(card.buttons, QStringList{QStringLiteral("update-ok")});
        QTest::keyClick(window.card()->findChild<UpdateButton *>(QStringLiteral("update-ok")),
                        Qt::Key_Return);
        QVERIFY(!window.cardShown());
    }

    void blockingScreenWhileMandatory()
    {
        // The fault has to be in place before noteSignals(), because that call starts the check
        // which is meant to time out.
        m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::silent, 0});
        auto u = updater();
        Window window(u.get());
        // Focus is given to the field first, so that the later hasFocus() check shows it was taken
        // away.
        window.field->setFocus();
        // A minimum of 11 against the running build 10 makes the update mandatory at once, before
        // any manifest has been fetched.
        u->noteSignals({.latestBuild = {}, .minimumBuild = 11, .refusal = {}});
        QVERIFY(window.blockingShown());
        QVERIFY(!window.cardShown());
        QCOMPARE(window.blocking()->geometry(), window.host->rect());
        QVERIFY(!window.console.isEnabled());
        QVERIFY(!window.field->hasFocus());
        // The keys are sent straight to the field, whatever has the focus, so it is the disabled
        // console that must keep them out.
        QTest::keyClicks(window.field, "typed");
        QCOMPARE(window.field->text(), QString());

        // While the release is being looked for.
        u->noteSignals({.latestBuild = {}, .minimumBuild = 11, .refusal = {}});
        Seen blocked = seen(window.blocking());
        QCOMPARE(blocked.texts.value(QStringLiteral("update-reason")),
                 QStringLiteral("The server requires build 11 or newer (this is build 10)."));
        QVERIFY(showsText(window.blocking(), QStringLiteral("Update required")));
        QVERIFY(showsText(window.blocking(),
                          QStringLiteral("Quorvel Version 1.0.0 Beta (10) can no longer be used.")));
        // The check may already be over when this line runs, so the progress text is required only
        // while it is still running.
        QVERIFY(!u->checkRunning() || showsText(window.blocking(), QStringLiteral("Checking…")));

        // The check that the signal started fails: shown, since the update is mandatory.
        QTRY_VERIFY_WITH_TIMEOUT(!u->checkRunning(), 10000);
        blocked = seen(window.blocking());
        QCOMPARE(blocked.texts.value(QStringLiteral("update-error")),
                 QStringLiteral("The update store did not answer in time."));
        QVERIFY(showsText(window.blocking(),
                          QStringLiteral("The new version is not available from the update store yet.")));
        // Update now stays visible but disabled as long as no release is known; Try again and Quit
        // are the two ways on.
        QCOMPARE(blocked.buttons, (QStringList{QStringLiteral("update-now"), QStringLiteral("update-retry"),
                                               QStringLiteral("update-quit")}));
        QCOMPARE(blocked.enabledButtons,
                 (QStringList{QStringLiteral("update-retry"), QStringLiteral("update-quit")}));

        // Keyboard alone: the focus is on the blocking screen and reaches Quit.
        QVERIFY(window.blocking()->isAncestorOf(QApplication::focusWidget()));
        auto *quit = window.blocking()->findChild<UpdateButton *>(QStringLiteral("update-quit"));
        quit->setFocus();
        QTest::keyClick(quit, Qt::Key_Return);
        QCOMPARE(m_quits, 1);

        // "Try again" finds the release: it can now be installed.
        m_host->clearFaults();
        publish(7, 11);
        QTest::keyClick(window.blocking()->findChild<UpdateButton *>(QStringLiteral("update-retry")),
                        Qt::Key_Space);
        // Waiting for the end of the check alone would not do: it could be seen as not running
        // before the release has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!u->checkRunning() && u->decision().release, 10000);
        blocked = seen(window.blocking());
        // Once a release is known, Try again disappears and Update now becomes enabled.
        QCOMPARE(blocked.buttons, (QStringList{QStringLiteral("update-now"), QStringLiteral("update-quit")}));
        QCOMPARE(blocked.enabledButtons, blocked.buttons);
        QVERIFY(showsText(window.blocking(), QStringLiteral("Quorvel 1.0.1")));
        QVERIFY(showsText(window.blocking(), QStringLiteral("What is new.")));
        QVERIFY(
            test::findAccessible(window.blocking(), QAccessible::StaticText, QStringLiteral("What is new.")));
    }

    // A screen reader walks the window as a person sees it: under the blocking screen
    // there is nothing to reach, press or type into.
    void blockingScreenCoversTheConsoleForScreenReaders()
    {
        // An error status ends the check with an answer, so this test need not sit through the
        // timeout used in the test above.
        m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::status, 503});
        auto u = updater();
        Window window(u.get());
        QWidget *host = window.host.get();
        // Finding both controls first gives the later null results their meaning: they were
        // reachable and then were withdrawn.
        QVERIFY(test::findAccessible(host, QAccessible::Button, QStringLiteral("Sign in")));
        QVERIFY(test::findAccessible(host, QAccessible::EditableText, QString()));

        u->noteSignals({.latestBuild = {}, .minimumBuild = 11, .refusal = {}});
        QTRY_VERIFY_WITH_TIMEOUT(!u->checkRunning(), 10000);
        QVERIFY(window.blockingShown());
        QCOMPARE(QAccessible::queryAccessibleInterface(window.blocking())->role(), QAccessible::Dialog);
        QCOMPARE(test::findAccessible(host, QAccessible::Button, QStringLiteral("Sign in")), nullptr);
        QCOMPARE(test::findAccessible(host, QAccessible::EditableText, QString()), nullptr);
        QAccessibleInterface *hostNode = QAccessible::queryAccessibleInterface(host);
        // An index of -1 means the console is not among the host's accessible children, so the
        // whole subtree is gone and not just the two controls looked up above.
        QCOMPARE(hostNode->indexOfChild(QAccessible::queryAccessibleInterface(&window.console)), -1);
        for (const char *name : {"Try again", "Quit"})
            QVERIFY2(test::findAccessible(host, QAccessible::Button, QString::fromLatin1(name)), name);
    }

    // The notes are read as what they say, inside an area named for them.
    void releaseNotesAreReadAsText()
    {
        publish(7, 11);
        auto u = updater();
        Window window(u.get());
        test::awaitSync(u->checkAtLaunch());
        QAccessibleInterface *notes =
            test::findAccessible(window.card(), QAccessible::StaticText, QStringLiteral("What is new."));
        QVERIFY(notes);
        QAccessibleInterface *area = notes;
        // Climbs from the text node through its parents until one bears the name. Without such a
        // parent the loop ends on null and the next check fails.
        while (area && area->text(QAccessible::Name) != QStringLiteral("Release notes"))
            area = area->parent();
        QVERIFY(area);
        QVERIFY(window.card()->isAncestorOf(qobject_cast<QWidget *>(area->object())));
    }

    void progressReplacesTheButtons()
    {
        publish(7, 11);
        m_host->serveBytes(QStringLiteral("release.zip"), QByteArray(4000, 'z'));
        // The body stalls after 1000 of the 4000 bytes, which is where the 0.25 and the 25% below
        // come from.
        m_host->setFault(QStringLiteral("release.zip"), {ReleaseHost::Fault::Kind::stallInBody, 1000});
        auto u = updater();
        Window window(u.get());
        test::awaitSync(u->checkAtLaunch());
        // The install is kept and not awaited yet, so that the card can be examined while the
        // download hangs.
        auto install = u->installNow();
        // Progress has no value until the download reports one, so value_or(0) keeps the wait
        // going.
        QTRY_COMPARE(u->progress().value_or(0), 0.25);
        QVERIFY(showsText(window.card(), QStringLiteral("Downloading… 25%")));
        QCOMPARE(seen(window.card()).buttons, QStringList());
        // A failed download does not surface as an exception from installNow(): the error appears
        // on the card, and the buttons return for another try.
        QVERIFY_THROWS_NO_EXCEPTION(test::awaitSync(std::move(install)));
        QCOMPARE(seen(window.card()).texts.value(QStringLiteral("update-error")),
                 QStringLiteral("The update server did not answer in time."));
        QCOMPARE(seen(window.card()).buttons,
                 (QStringList{QStringLiteral("update-later"), QStringLiteral("update-now")}));
    }

    void screenReadersHearRolesAndNames()
    {
        publish(7, 11);
        auto u = updater();
        Window window(u.get());
        test::awaitSync(u->checkAtLaunch());
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(window.card());
        QVERIFY(card);
        // The optional card is a grouping, whereas the blocking screen reports itself as a dialog.
        QCOMPARE(card->role(), QAccessible::Grouping);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Software update"));
        QAccessibleInterface *now = QAccessible::queryAccessibleInterface(
            window.card()->findChild<UpdateButton *>(QStringLiteral("update-now")));
        QCOMPARE(now->role(), QAccessible::Button);
        QCOMPARE(now->text(QAccessible::Name), QStringLiteral("Update now"));
    }

    void menuItems()
    {
        auto u = updater();
        QObject owner;
        const QList<QAction *> items = updateMenuItems(&owner, u.get());
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("Version 1.0.0 Beta (10)"));
        // The version item is there to be read and cannot be triggered.
        QVERIFY(!items[0]->isEnabled());
        QCOMPARE(items[1]->text(), QStringLiteral("Check for Updates…"));
        m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::status, 500});
        items[1]->trigger();
        // trigger() only starts the check, so the error is awaited before it is dereferenced.
        QTRY_VERIFY(u->error().has_value());
        QCOMPARE(*u->error(), QStringLiteral("The update store answered 500."));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The .moc include is required because
// a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(UpdateScreensTest)
#include "test_update_screens.moc"
