/*
 * Leads one admin console through the people section and saves a picture at each stage, from the
 * plain list to a version conflict and a bulk change. Shooter bundles the repeated steps: open
 * selects a person, ask and answer work the reason sheet, and waitFor and save note failures in
 * ok. The stages build on one another in one window and on one server, so sheets are closed before
 * the next stage and earlier changes to people remain. A failed sign-in ends the run at once;
 * failures noted in ok turn the result false at the end.
 */
#include "screens_people.h"

#include "ConsoleHarness.h"

#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "ui/common/Navigation.h"

#include <QDir>

namespace quorvel::test {

namespace {

// Borrows the console by reference, so it must not outlive it. Failures are and-ed into ok and
// stay there.
struct Shooter {
    ConsoleHarness &console;
    QString dir;
    QString look;
    bool ok = true;

    void save(const QString &name)
    {
        QTest::qWait(350); // spinners and fades settle
        // The name "list" with the look "dark" becomes people-list-dark.png.
        const QString file = QDir(dir).filePath(QStringLiteral("people-") + name + '-' + look + ".png");
        const bool saved = console.window->grab().save(file);
        QTextStream(stdout) << (saved ? "wrote " : "could not write ") << file << '\n';
        ok &= saved;
    }
    // Also returns what it recorded, so a caller can leave out a press on something that did not
    // come, as with offboard-close-anyway.
    bool waitFor(const QString &name)
    {
        const bool found = QTest::qWaitFor([&] { return console.find(name) != nullptr; }, 10000);
        ok &= found;
        return found;
    }
    // Goes through the workspace on each call, so it may be used only once someone is signed in.
    state::PeopleStore &people() const { return console.controller().workspace()->people(); }
    // Selects through the store instead of clicking a row, so nothing has to be scrolled to or
    // found in the list first.
    void open(const QString &username)
    {
        people().select(username);
        ok &= QTest::qWaitFor(
            [&] { return people().detail() && console.find(QStringLiteral("person-detail")); });
    }
    // Stops with the reason sheet open, so a picture can be taken before answer fills it in and
    // confirms it.
    void ask(const QString &button)
    {
        console.press(button);
        waitFor(QStringLiteral("reason-field"));
    }
    void answer(const QString &reason)
    {
        console.type(QStringLiteral("reason-field"), reason);
        console.press(QStringLiteral("reason-confirm"));
    }
};

} // namespace

bool shootPeople(const QString &dir, const QString &look)
{
    DevServer server;
    ConsoleHarness console(&server);
    console.launch();
    console.signIn(server, QStringLiteral("admin"));
    Shooter shot{console, dir, look};
    if (!QTest::qWaitFor([&] { return console.signedIn(); }, 10000))
        return false;
    console.root()->navigation().go(ui::Section::people);
    // Loaded alone would also hold during a later reload; asking for no loading as well keeps the
    // picture from showing a list in flux.
    shot.ok &= QTest::qWaitFor([&] { return shot.people().loaded() && !shot.people().loading(); }, 10000);
    shot.save(QStringLiteral("list"));

    // "Go to…" with a person found; Escape closes it.
    console.window->activateWindow();
    // Without a window manager the window may never report itself active; the key still arrives.
    static_cast<void>(QTest::qWaitForWindowActive(console.window.get()));
    QTest::keyClick(console.window.get(), Qt::Key_K, Qt::ControlModifier);
    shot.ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("palette-search")) != nullptr; });
    // The keys go to the line edit inside the search field, the widget that takes typing.
    QTest::keyClicks(console.find<VeltrinSearchField>(QStringLiteral("palette-search"))->editor(),
                     QStringLiteral("ma"));
    QTest::qWait(600); // the people search answers
    shot.save(QStringLiteral("palette"));
    QTest::keyClick(console.find<VeltrinSearchField>(QStringLiteral("palette-search"))->editor(),
                    Qt::Key_Escape);
    QTest::qWait(300);

    console.find<VeltrinSearchField>(QStringLiteral("people-search"))
        ->controller()
        ->setText(QStringLiteral("ma"));
    // The text reaches the store some time after the field has it, so the wait looks at the
    // store's query rather than at the field.
    shot.ok &= QTest::qWaitFor([&] { return shot.people().query() == QLatin1String("ma"); });
    shot.open(QStringLiteral("mara.lind"));
    shot.save(QStringLiteral("search"));
    console.find<VeltrinSearchField>(QStringLiteral("people-search"))->controller()->setText({});
    console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(4);

    shot.open(QStringLiteral("member"));
    shot.save(QStringLiteral("active"));
    shot.open(QStringLiteral("omar.haddad"));
    shot.save(QStringLiteral("disabled"));
    shot.open(QStringLiteral("leo.park"));
    shot.save(QStringLiteral("locked"));
    shot.open(QStringLiteral("erik.holm"));
    shot.save(QStringLiteral("offboarded"));

    console.press(QStringLiteral("new-person"));
    shot.waitFor(QStringLiteral("create-user"));
    // This first try is there to be refused. The sheet stays open with the display name in it, so
    // just the username is entered again below.
    console.type(QStringLiteral("create-user"), QStringLiteral("Nina"));
    console.type(QStringLiteral("create-name"), QStringLiteral("Nina Hire"));
    console.press(QStringLiteral("create-save"));
    shot.save(QStringLiteral("create-refused"));
    console.type(QStringLiteral("create-user"), QStringLiteral("nina.hire"));
    console.press(QStringLiteral("create-save"));
    shot.waitFor(QStringLiteral("initial-password"));
    shot.save(QStringLiteral("created"));
    console.press(QStringLiteral("created-done"));

    shot.open(QStringLiteral("member"));
    console.press(QStringLiteral("edit-person"));
    shot.waitFor(QStringLiteral("edit-name"));
    shot.save(QStringLiteral("edit"));
    // Both this sheet and the link sheet are cancelled, so nothing is changed on the person who is
    // offboarded further down.
    console.press(QStringLiteral("edit-cancel"));
    console.press(QStringLiteral("linked-add"));
    shot.waitFor(QStringLiteral("linked-store"));
    console.find<VeltrinSelect>(QStringLiteral("linked-store"))->choose(1);
    shot.save(QStringLiteral("link"));
    console.press(QStringLiteral("linked-cancel"));
    QTest::qWait(300);

    shot.open(QStringLiteral("dana.fox"));
    shot.ask(QStringLiteral("act-enable"));
    shot.save(QStringLiteral("reason"));
    shot.answer(QStringLiteral("back from leave"));
    // Enabling brings a request for a second person instead of a finished change, so
    // request-explain is the sheet to expect.
    shot.waitFor(QStringLiteral("request-explain"));
    shot.save(QStringLiteral("request"));
    console.press(QStringLiteral("request-done"));
    QTest::qWait(300);

    shot.open(QStringLiteral("member"));
    shot.ask(QStringLiteral("act-offboard"));
    shot.answer(QStringLiteral("left the company 2026-11-30"));
    shot.waitFor(QStringLiteral("offboard-summary"));
    QTest::mouseClick(console.find(QStringLiteral("offboard-step-0")), Qt::LeftButton);
    shot.save(QStringLiteral("offboarded-result"));
    console.press(QStringLiteral("offboard-done"));
    // Steps are left to do, so closing asks first.
    if (shot.waitFor(QStringLiteral("offboard-close-anyway")))
        console.press(QStringLiteral("offboard-close-anyway"));
    QTest::qWait(300);

    // Someone else changes the person shown here first.
    shot.open(QStringLiteral("ben.carter"));
    {
        // A second console on the same server changes ben.carter while the first window still
        // holds the version it read. It is closed at the end of the block, before the first window
        // acts.
        ConsoleHarness other(&server);
        other.launch();
        other.signIn(server, QStringLiteral("mara.lind"));
        if (QTest::qWaitFor([&] { return other.signedIn(); }, 10000)) {
            auto &people = other.controller().workspace()->people();
            people.select(QStringLiteral("ben.carter"));
            shot.ok &= QTest::qWaitFor([&] { return people.detail().has_value(); });
            // Passes the version this console has just read, so the update is current; the copy in
            // the first window becomes the stale one.
            people.update(QStringLiteral("ben.carter"), people.version(), QStringLiteral("Ben Carter"),
                          QStringLiteral("Moved"));
            // The note must have changed before the first window sends its disable, or there would
            // be no conflict to photograph.
            shot.ok &= QTest::qWaitFor(
                [&] { return people.detail() && people.detail()->person().note() == "Moved"; });
        }
    }
    console.window->activateWindow();
    shot.ask(QStringLiteral("act-disable"));
    shot.answer(QStringLiteral("left"));
    shot.waitFor(QStringLiteral("dialog-ok"));
    shot.save(QStringLiteral("conflict"));
    console.press(QStringLiteral("dialog-ok"));
    QTest::qWait(300);

    // Several people chosen: the changes for them all, who is left out, then the results.
    shot.people().choose({QStringLiteral("admin"), QStringLiteral("lucas.martin"),
                          QStringLiteral("eva.novak"), QStringLiteral("noah.jensen"),
                          QStringLiteral("dana.fox"), QStringLiteral("omar.haddad")});
    shot.waitFor(QStringLiteral("bulk-disable"));
    shot.save(QStringLiteral("bulk-selection"));
    // Followed by a plain type instead of answer, because two things must happen before the
    // confirm: the picture with the reason filled in, and the fault being set on the server. The
    // fault is limited to one time, so a single DisablePerson call uses it up.
    shot.ask(QStringLiteral("bulk-disable"));
    console.type(QStringLiteral("reason-field"), QStringLiteral("Team closed"));
    shot.save(QStringLiteral("bulk-confirm"));
    // One refusal among them, so the results show more than one outcome.
    server.admin({QStringLiteral("fault"), QStringLiteral("DisablePerson"), QStringLiteral("--status"),
                  QStringLiteral("9"), QStringLiteral("--message"),
                  QStringLiteral("The directory is read-only now."), QStringLiteral("--times"),
                  QStringLiteral("1")});
    console.press(QStringLiteral("reason-confirm"));
    shot.waitFor(QStringLiteral("bulk-summary"));
    shot.save(QStringLiteral("bulk-results"));
    console.press(QStringLiteral("bulk-done"));
    return shot.ok;
}

} // namespace quorvel::test
