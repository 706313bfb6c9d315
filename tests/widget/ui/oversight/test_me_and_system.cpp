// The user's own page and the system page on a scripted server.
#include "ScreenHarness.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinSelectableText.h"
#include "state/MeStore.h"
#include "state/Workspace.h"
#include "ui/common/Details.h"
#include "ui/me/MeScreen.h"
#include "ui/system/SystemScreen.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds one row for a scripted session list. Only the id and the current flag vary between tests;
// the client name is the same throughout.
v1::Session session(const QString &id, bool current = false)
{
    v1::Session s;
    s.set_id(id.toStdString());
    s.set_current(current);
    s.set_client("Quorvel");
    return s;
}

// Reads a fact the way a person would, by its visible label. Hidden rows are skipped and the first
// match wins; no match gives an empty string, so a comparison with expected text fails. The cast
// is unchecked, so this works only for rows whose field is a VeltrinSelectableText, and each
// visible row needs a VeltrinLabel.
QString fact(const ScreenHarness &h, const QString &label)
{
    for (auto *row : h.screen->findChildren<ui::FactRow *>())
        if (row->isVisible() && row->findChild<VeltrinLabel *>()->text() == label)
            return static_cast<VeltrinSelectableText *>(row->field())->text();
    return {};
}

// The title and detail a Line shows, then its badge.
QStringList lineTexts(const ScreenHarness &h, const QString &id)
{
    QStringList texts;
    // An id that is not on screen leaves the list empty, so the caller's comparison fails instead
    // of dereferencing null.
    if (auto *line = h.find(id)) {
        for (auto *label : line->findChildren<VeltrinLabel *>())
            texts << label->text();
        for (auto *badge : line->findChildren<VeltrinBadge *>())
            texts << badge->props().text;
    }
    return texts;
}

// Builds a system status with a chosen admin count. The time, person and reason of a freeze are
// filled in only when frozen is true, so a running system carries none of them.
v1::SystemStatus status(int admins, bool frozen = false)
{
    v1::SystemStatus s;
    s.set_version("4.2.0");
    s.set_active_identity_admins(admins);
    s.set_registry_hash("ab12");
    s.set_last_event_seq(981);
    s.set_frozen(frozen);
    if (frozen) {
        s.mutable_frozen_at()->set_seconds(1'780'000'000);
        s.set_frozen_by("me");
        s.set_frozen_reason("grants going out by mistake");
    }
    return s;
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own ScreenHarness, so
// scripted answers and call counts do not carry over from one test to the next.
class MeAndSystemTest : public QObject {
    Q_OBJECT

private slots:
    void userWithoutRolesAndOneSession()
    {
        ScreenHarness h;
        h.signIn("member", {});
        // The only session is the current one, so the page must offer neither a button to end it
        // nor one to end the others.
        h.api->answers.listSessions.always({session("s1", true)});
        h.show<ui::MeScreen>();
        QCOMPARE(fact(h, "Quorvel"), QStringLiteral("No role: you can use this screen only"));
        QCOMPARE(fact(h, "User name"), QStringLiteral("member"));
        QVERIFY(h.find("my-session-s1"));
        QVERIFY(!h.find("my-end-s1"));
        QVERIFY(!h.find("my-end-others"));
        QVERIFY(lineTexts(h, "my-session-s1").contains("This session"));
    }

    void grantsNameTheirAppsAndRoles()
    {
        ScreenHarness h;
        auto who = whoAmI("ada", {"identity-auditor"});
        auto *known = who.add_grants();
        known->set_id("g1");
        known->set_app_id("board");
        known->set_role("viewer");
        // This grant names an app that the registry answer below does not contain, so its line
        // falls back to the raw ids: "ghost: haunt".
        auto *unknown = who.add_grants();
        unknown->set_id("g2");
        unknown->set_app_id("ghost");
        unknown->set_role("haunt");
        // An expiry that is present but zero reads "Expires never", while g1, with no expiry set
        // at all, reads "No expiry".
        unknown->mutable_expires_at()->set_seconds(0);
        h.signIn("ada", {"identity-auditor"});
        // Replaces the answer for whoAmI with one that carries the grants, since signIn was given
        // only the roles. It has to be in place before the page is shown.
        h.api->answers.whoAmI.always(who);
        v1::ListAppsResponse apps;
        auto *app = apps.add_apps();
        app->set_id("board");
        app->set_display_name("Status board");
        app->set_integration(v1::APP_INTEGRATION_RECORDED);
        auto *role = app->add_roles();
        role->set_id("viewer");
        role->set_display_name("Viewer");
        role->set_privileged(true);
        h.api->answers.listApps.always(apps);
        h.show<ui::MeScreen>();

        QCOMPARE(
            lineTexts(h, "my-grant-g1"),
            QStringList({"Status board: Viewer",
                         "No expiry\nRecorded, not enforced: the app's own store still decides, so change it "
                         "there too.",
                         "Privileged"}));
        QCOMPARE(lineTexts(h, "my-grant-g2"), QStringList({"ghost: haunt", "Expires never"}));
        QCOMPARE(fact(h, "Quorvel"), QStringLiteral("identity-auditor"));
        // Names come from the registry; who else holds what is not read for one person's page.
        QCOMPARE(h.api->count("getAccessMatrix"), 0);
    }

    // Shown while the page's first load runs (right after sign-in), the screen waits for
    // that answer instead of asking again; shown later, it reloads.
    void loadsUnlessALoadRuns_data()
    {
        // The column name must match the variable that QFETCH declares in the test.
        QTest::addColumn<bool>("loadRunning");
        QTest::newRow("first load running") << true;
        QTest::newRow("no load running") << false;
    }

    void loadsUnlessALoadRuns()
    {
        QFETCH(bool, loadRunning);
        ScreenHarness h;
        h.signIn("ada", {});
        auto &me = h.controller.workspace()->me();
        // Holding the answer keeps a load in flight for as long as the test needs.
        const auto held = h.api->answers.whoAmI.hold();
        if (loadRunning)
            launch(me.reload());
        settle();
        h.show<ui::MeScreen>();
        // Both rows expect one call, but from different places: the reload above when a load was
        // running, the page being shown when none was.
        QCOMPARE(h.api->count("whoAmI"), 1);
        held->resolve(whoAmI("ada", {}));
        settle();
        QTRY_VERIFY(me.loaded() && !me.loading());
        // Counted again after the answer, to catch a page that waits for the running load and then
        // asks once more.
        QCOMPARE(h.api->count("whoAmI"), 1);
    }

    // One other session ends at once and only once; then all others, with the count in words.
    void endingSessions()
    {
        ScreenHarness h;
        h.signIn("ada", {});
        h.api->answers.listSessions.always({session("s1", true), session("s2"), session("s3")});
        h.show<ui::MeScreen>();

        // The call stays unanswered, so the busy button can be observed and pressed a second time.
        const auto ended = h.api->answers.endSession.hold();
        h.click("my-end-s2");
        QVERIFY(h.button("my-end-s2")->props().busy);
        h.button("my-end-s2")->click();
        settle();
        QCOMPARE(h.api->count("endSession"), 1);
        QCOMPARE(h.api->calls("endSession").value(0).arg("sessionId"), QStringLiteral("s2"));
        QCOMPARE(h.api->calls("endSession").value(0).arg("reason"), state::MeStore::endedByThePerson);
        ended->resolve();
        settle();
        // The scripted list still contains s2 after the call, so its button remains and must be
        // usable again.
        QVERIFY(h.button("my-end-s2")->isActive());

        // The number in the message comes from the server's reply, not from the list: 3 is
        // reported although only two other sessions are listed. The two values cover the singular
        // and plural wording.
        for (const int count : {1, 3}) {
            h.api->answers.endAllSessions.reply(count);
            h.click("my-end-others");
            QCOMPARE(h.api->calls("endAllSessions").last().arg("keepCurrent"), QStringLiteral("true"));
            QCOMPARE(h.alert().first, QStringLiteral("Sessions ended"));
            QCOMPARE(h.alert().second, count == 1
                                           ? QStringLiteral("1 other session ended. This one stays.")
                                           : QStringLiteral("3 other sessions ended. This one stays."));
            h.click("dialog-ok");
            // The dialog must be gone before the next round, or its old text could be read as the
            // new result.
            QTRY_VERIFY(h.alert().first.isEmpty());
        }

        h.api->answers.endSession.fail(api::ApiError(5, "That session has already ended."));
        h.click("my-end-s3");
        QCOMPARE(h.alert(), std::make_pair(QStringLiteral("Not done"),
                                           QStringLiteral("That session has already ended.")));
    }

    // Freezing asks for a reason with the warning above it, sends it once, and then the
    // page shows the freeze with that reason and offers no second one.
    void adminFreezes()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.getSystemStatus.always(status(1));
        h.show<ui::SystemScreen>();
        QCOMPARE(
            h.find<VeltrinBanner>("few-admins")->text(),
            QStringLiteral("Only 1 active identity-admin. With fewer than two, no privileged change can be "
                           "approved."));
        QCOMPARE(fact(h, "State"), QStringLiteral("Running"));
        QCOMPARE(fact(h, "Last event number"), QStringLiteral("981"));
        QVERIFY(!h.find("read-only-note"));

        const auto frozen = h.api->answers.freeze.hold();
        h.click("freeze");
        // The few-admins banner is visible too, so every banner in the window is checked and one
        // match is enough.
        bool warned = false;
        for (auto *banner : h.window.app->findChildren<VeltrinBanner *>())
            warned |= banner->isVisible() && banner->text().startsWith("You cannot undo this here.");
        QVERIFY(warned);
        QVERIFY(!h.button("reason-confirm")->isActive());
        // The spaces around the reason are deliberate: the call checked below must carry it
        // trimmed.
        h.type("reason-field", " grants going out by mistake ");
        h.click("reason-confirm");
        QVERIFY(h.button("freeze")->props().busy);
        QCOMPARE(h.api->calls("freeze").value(0).arg("reason"),
                 QStringLiteral("grants going out by mistake"));

        // Set before the freeze is answered, so that a status read after it also says frozen and
        // cannot bring back the running state.
        h.api->answers.getSystemStatus.always(status(1, true));
        frozen->resolve(status(1, true));
        settle();
        QVERIFY(!h.find("freeze"));
        const QString shown = h.find<VeltrinBanner>("frozen-banner")->text();
        QVERIFY(shown.startsWith(QStringLiteral("Frozen since ")));
        QVERIFY(
            shown.contains(QStringLiteral(" by me: grants going out by mistake. Nothing that gives access")));
        QCOMPARE(fact(h, "State"), QStringLiteral("Frozen"));
        QCOMPARE(h.api->count("freeze"), 1);
    }

    void auditorReadsOnly()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        // Zero admins uses the same wording as one, with the number put in.
        h.api->answers.getSystemStatus.always(status(0));
        h.show<ui::SystemScreen>();
        QVERIFY(h.find("read-only-note"));
        QVERIFY(!h.find("freeze"));
        QVERIFY(h.find<VeltrinBanner>("few-admins")
                    ->text()
                    .startsWith(QStringLiteral("Only 0 active identity-admin.")));
    }

    void statusNeverLoaded()
    {
        ScreenHarness h;
        // The failure is scripted through signIn's callback, and alwaysFail applies it to every
        // status read, so the page never has a status to list and shows the server's message
        // instead.
        h.signIn("auditor", {"identity-auditor"}, [](FakeAccessApi &api) {
            api.answers.getSystemStatus.alwaysFail(
                quorvel::api::ApiError(14, "Cannot reach the identity service."));
        });
        h.show<ui::SystemScreen>();
        QCOMPARE(h.find<VeltrinBanner>("system-error")->text(),
                 QStringLiteral("Cannot reach the identity service."));
        QVERIFY(!h.find("system-list"));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(MeAndSystemTest)
#include "test_me_and_system.moc"
