// The approvals screen on a scripted server: what each user may do on a card, and one
// decision from the click to the reloaded list.
#include "ScreenHarness.h"

#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSheet.h"
#include "state/ApprovalsStore.h"
#include "state/AuditStore.h"
#include "state/WorkspaceScope.h"
#include "ui/approvals/ApprovalsScreen.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks the approvals screen by scripting the server's lists, acting on the cards and comparing
// both the widgets and the recorded API calls. Requests built here are wrapped by page and handed
// to the fake API before the screen is shown, since showing it starts the first reads. Cards are
// found by names that end in the request's id, such as "approve-other". A test about a decision
// changes the scripted answers between the click and the reload. Stores and navigation are read
// directly where a choice must outlive the screen or lead to another section.
v1::ApprovalRequest request(const QString &id, const QString &by, v1::ApprovalState state,
                            const QStringList &eligible = {})
{
    v1::ApprovalRequest r;
    r.set_id(id.toStdString());
    r.set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
    r.set_state(state);
    // The person is named after the request, so the card "other" is about "for-other", a name that
    // later checks on sheets, context and navigation rely on.
    r.set_target_username(("for-" + id).toStdString());
    r.set_requested_by(by.toStdString());
    r.set_reason("needs it");
    for (const auto &name : eligible)
        r.add_eligible_approvers(name.toStdString());
    return r;
}

// Copies the requests in the given order; an empty list gives a reply without requests.
v1::ListApprovalRequestsResponse page(const QList<v1::ApprovalRequest> &requests)
{
    v1::ListApprovalRequestsResponse reply;
    for (const auto &r : requests)
        *reply.add_requests() = r;
    return reply;
}

// Two pending requests (one the user's own) and two closed ones.
QList<v1::ApprovalRequest> mixed()
{
    auto approved = request("done", "bob", v1::APPROVAL_STATE_APPROVED);
    approved.set_decided_by("carl");
    approved.set_decision_reason("checked");
    // Tests pick from this by position: index 1 is "other", the pending request that "me" may
    // approve.
    return {request("own", "me", v1::APPROVAL_STATE_PENDING, {"bob"}),
            request("other", "bob", v1::APPROVAL_STATE_PENDING, {"me"}), approved,
            request("gone", "bob", v1::APPROVAL_STATE_EXPIRED)};
}

QString subtitle(const ScreenHarness &h)
{
    // The subtitle is the second label found in the navigation bar, so the bar needs at least two
    // labels.
    return h.screen->findChild<VeltrinNavBar *>()->findChildren<VeltrinLabel *>().value(1)->text();
}

} // namespace

class ApprovalsScreenTest : public QObject {
    Q_OBJECT

private slots:
    void adminSeesTheRulesOnEachCard()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        // What awaits the user is a separate answer of the server, scripted here to hold "other"
        // alone.
        h.api->answers.listAwaitingMe.always(page({mixed()[1]}));
        h.show<ui::ApprovalsScreen>();

        // "own" and "other" are pending, which makes 2, and the awaiting list holds one of them.
        QCOMPARE(subtitle(h), QStringLiteral("2 waiting, 1 for you"));
        // Their own request: no approving it, but cancelling it.
        QVERIFY(!h.button("approve-own")->isActive());
        // An approval the user may not give stays on the card, disabled, with a line saying why.
        QCOMPARE(h.label("blocker-own"),
                 QStringLiteral("You asked for this: a second person must approve it."));
        QVERIFY(h.button("cancel-own")->isActive());
        QVERIFY(h.button("reject-own")->isActive());
        // Someone else's, which they may approve.
        QVERIFY(h.button("approve-other")->isActive());
        QVERIFY(!h.find("blocker-other"));
        // Cancelling belongs to the one who asked, so on bob's request the button is absent, not
        // disabled.
        QVERIFY(!h.button("cancel-other"));

        // Closed requests are counted before they are shown.
        auto *closed = h.find<VeltrinCheckbox>("show-closed");
        // The two are "done", which was approved, and "gone", which expired.
        QCOMPARE(closed->props().label, QStringLiteral("Show closed requests (2)"));
        QVERIFY(!h.find("request-done"));
        closed->toggle();
        settle();
        QVERIFY(h.find("request-done"));
        QVERIFY(h.find("request-gone"));
        // The text is compared at both ends because the date of the decision stands between them.
        QVERIFY(h.label("decision-done").startsWith(QStringLiteral("Approved by carl on ")));
        QVERIFY(h.label("decision-done").endsWith(QStringLiteral(": checked")));
        QVERIFY(!h.button("approve-done"));
    }

    void readerWithoutAdminRoleCanOnlyCancelTheirOwn()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-auditor"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.show<ui::ApprovalsScreen>();

        QVERIFY(h.find("request-own"));
        // The lookup is for the widgets themselves: without an admin role the decision buttons are
        // left out, where an admin would see a disabled one.
        for (const char *id : {"approve-own", "reject-own", "approve-other", "reject-other", "blocker-own",
                               "blocker-other", "cancel-other"})
            QVERIFY2(!h.find(id), id);
        QVERIFY(h.button("cancel-own")->isActive());
        // A reader decides nothing, so has no queue of their own to choose.
        QVERIFY(!h.find("approvals-view"));
        // Without a queue of their own, the "for you" part is dropped instead of showing zero.
        QCOMPARE(subtitle(h), QStringLiteral("2 waiting"));
    }

    // The server says what awaits the user; the list shows only that, closed ones leave,
    // and the choice outlives the screen for as long as the sign-in.
    void awaitingMeListsWhatTheServerNames()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.api->answers.listAwaitingMe.always(page({mixed()[1]}));
        h.show<ui::ApprovalsScreen>();
        QStringList asked;
        // The sign-in's calls were cleared, so these are the screen's own reads: the whole list
        // first, then what awaits the user.
        for (const auto &call : h.api->calls("listApprovals"))
            asked << call.arg("awaitingMe");
        QCOMPARE(asked, QStringList({"false", "true"}));

        auto *view = h.find<VeltrinSegmented>("approvals-view");
        QVERIFY(view->isVisible());
        QCOMPARE(view->labels(), QStringList({"Everything", "Awaiting me"}));
        QCOMPARE(view->selectedIndex(), 0);
        QVERIFY(h.find("request-own"));

        view->choose(1);
        settle();
        QVERIFY(!h.find("request-own"));
        QVERIFY(h.button("approve-other")->isActive());
        // The awaiting view leaves out closed requests, so the box that would show them goes too.
        QVERIFY(!h.find("show-closed"));
        // The subtitle still counts the whole list, not the cards left in this view.
        QCOMPARE(subtitle(h), QStringLiteral("2 waiting, 1 for you"));

        // The harness and its scope stay, so the new screen finds the choice in the same store; a
        // choice held in the widget would be lost here.
        delete h.screen;
        h.show<ui::ApprovalsScreen>();
        QCOMPARE(h.find<VeltrinSegmented>("approvals-view")->selectedIndex(), 1);
        QVERIFY(!h.find("request-own"));
        QVERIFY(h.find("request-other"));

        // Both lists are emptied, and the awaiting view then has its own message, unlike the one
        // for the whole list.
        h.api->answers.listAwaitingMe.always(page({}));
        h.api->answers.listApprovals.always(page({}));
        h.click("approvals-refresh");
        settle();
        QCOMPARE(h.label("no-pending"), QStringLiteral("No requests await you."));
    }

    void nothingWaiting()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.show<ui::ApprovalsScreen>();
        // With no list scripted the answers are empty, and an admin sees zeros in both counts.
        QCOMPARE(subtitle(h), QStringLiteral("0 waiting, 0 for you"));
        QCOMPARE(h.label("no-pending"), QStringLiteral("No requests are waiting."));
        QCOMPARE(h.find<VeltrinCheckbox>("show-closed")->props().label,
                 QStringLiteral("Show closed requests (0)"));
    }

    // An empty note is allowed; the request is sent once and shows busy until the answer;
    // then the list is read again and the request has left the pending ones.
    void approvingSendsOnceAndMovesTheCard()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.show<ui::ApprovalsScreen>();
        // The answer is held back before the click, so the state between sending and answering can
        // be checked; resolving it further down lets the decision finish.
        const auto answer = h.api->answers.approve.hold();

        h.click("approve-other");
        QVERIFY(h.find("reason-field"));
        // The click requires an active button, so this also shows that approving does not wait for
        // a note.
        h.click("reason-confirm");
        QCOMPARE(h.api->count("approve"), 1);
        QCOMPARE(h.api->calls("approve").value(0).arg("id"), QStringLiteral("other"));
        QCOMPARE(h.api->calls("approve").value(0).arg("note"), QString());
        QVERIFY(h.button("approve-other")->props().busy);
        // While one decision on the card is under way, the other one is blocked as well.
        QVERIFY(!h.button("reject-other")->isActive());
        QVERIFY(h.button("cancel-own")->isActive()); // other cards stay usable

        auto after = mixed();
        after[1].set_state(v1::APPROVAL_STATE_APPROVED);
        // The new list has to be in place before the answer arrives, because the answer is what
        // starts the reload.
        h.api->answers.listApprovals.always(page(after));
        const int readsBefore = h.api->count("listApprovals");
        answer->resolve(after[1]);
        settle();
        // Any number of further reads will do; what matters is that the list was asked for again.
        QVERIFY(h.api->count("listApprovals") > readsBefore);
        QVERIFY(!h.find("request-other"));
        // "own" is the one request still pending. The awaiting list was not scripted in this test,
        // so that count is 0.
        QCOMPARE(subtitle(h), QStringLiteral("1 waiting, 0 for you"));
        // Counted again after the reload, to show that the answer did not lead to a second
        // sending.
        QCOMPARE(h.api->count("approve"), 1);
    }

    void approveSheetQuotesTheReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // The sentence is put together from the target, the requester and the reason. With no
        // reason the colon goes too, and a full stop ends it after "bob".
        QTest::newRow("with a reason") << "needs it"
                                       << "Enable for-other. Asked by bob: needs it";
        QTest::newRow("without one") << ""
                                     << "Enable for-other. Asked by bob.";
    }

    // The approve sheet quotes why it was asked; a request without a reason reads as a
    // whole sentence.
    void approveSheetQuotesTheReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, message);
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        auto asked = request("other", "bob", v1::APPROVAL_STATE_PENDING, {"me"});
        // Replaces the reason the helper filled in with the one of this data row.
        asked.set_reason(reason.toStdString());
        h.api->answers.listApprovals.always(page({asked}));
        h.show<ui::ApprovalsScreen>();
        h.click("approve-other");
        // No name is given, so the type and being visible decide which sheet is found.
        auto *sheet = h.find<VeltrinSheet>(QString());
        QVERIFY(sheet);
        QStringList texts;
        for (const auto *label : sheet->findChildren<VeltrinLabel *>())
            texts << label->text();
        // The message label is not looked up by name, so all texts of the sheet are collected, and
        // a failure prints them.
        QVERIFY2(texts.contains(message), qPrintable(texts.join(QLatin1Char('|'))));
        // The sheet is closed so that it is not left waiting when the harness goes.
        h.click("reason-cancel");
    }

    void refusedDecisionIsShownAndNothingReloads()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.show<ui::ApprovalsScreen>();
        // Set after the screen is shown and before the click, so the loads succeed and the
        // decision is what fails.
        h.api->answers.reject.fail(api::ApiError(9, "The request expired meanwhile."));
        const int readsBefore = h.api->count("listApprovals");

        h.click("reject-other");
        QVERIFY(!h.button("reason-confirm")->isActive()); // a reason is required
        h.type("reason-field", "  not needed  ");
        h.click("reason-confirm");
        // The spaces typed around the reason are gone from what was sent.
        QCOMPARE(h.api->calls("reject").value(0).arg("reason"), QStringLiteral("not needed"));
        QCOMPARE(h.alert(), std::make_pair(QStringLiteral("Not done"),
                                           QStringLiteral("The request expired meanwhile.")));
        // A refusal changed nothing, so the list is not read again and the card can be used at
        // once.
        QCOMPARE(h.api->count("listApprovals"), readsBefore);
        QVERIFY(h.button("reject-other")->isActive());
        h.click("dialog-ok");
        // Checked repeatedly, since the dialog need not be gone when the click returns.
        QTRY_VERIFY(h.alert().first.isEmpty());
    }

    void cancellingTheSheetSendsNothing()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.show<ui::ApprovalsScreen>();
        h.click("cancel-own");
        // Backing out of the sheet is not the same as cancelling the request: no call is made, and
        // the card's own button works as before.
        h.click("reason-cancel");
        QCOMPARE(h.api->count("cancel"), 0);
        QVERIFY(h.button("cancel-own")->isActive());
    }

    // Asked for from elsewhere, a request's card is scrolled to and focused, even when the
    // chosen view hides it; asked for while shown, the same.
    void askedRequestIsFocused_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("awaitingOnly");
        QTest::addColumn<bool>("beforeShowing");
        QTest::newRow("pending, on opening") << "late" << false << true;
        QTest::newRow("pending, while shown") << "late" << false << false;
        // "own" is missing from the awaiting list, so its card can appear only if the screen gives
        // up that view for the request asked for.
        QTest::newRow("hidden by awaiting me") << "own" << true << true;
        // "done" is closed and hidden at first, so asking for it has to bring the closed requests
        // into view.
        QTest::newRow("closed") << "done" << false << true;
    }
    void askedRequestIsFocused()
    {
        QFETCH(QString, asked);
        QFETCH(bool, awaitingOnly);
        QFETCH(bool, beforeShowing);
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        auto many = mixed();
        // Twelve fillers go in at the front and "late" at the end, 17 requests in all, so that its
        // card starts well below the top and has to be scrolled to.
        for (int i = 0; i < 12; ++i)
            many.insert(0, request(QStringLiteral("filler-%1").arg(i), "bob", v1::APPROVAL_STATE_PENDING));
        many.append(request("late", "bob", v1::APPROVAL_STATE_PENDING, {"me"}));
        h.api->answers.listApprovals.always(page(many));
        h.api->answers.listAwaitingMe.always(page({many.last()}));
        // Set in the store before the screen is built, so the screen opens in that view.
        h.scope.store<state::ApprovalsStore>().setAwaitingOnly(awaitingOnly);
        if (beforeShowing)
            h.navigation.showRequest(asked);
        h.show<ui::ApprovalsScreen>();
        if (!beforeShowing) {
            // Without this check, a card that had the focus from the start would pass as one that
            // was brought to it.
            QVERIFY(!h.find("request-" + asked)->hasFocus());
            h.navigation.showRequest(asked);
            settle();
        }
        auto *card = h.find("request-" + asked);
        QVERIFY(card);
        QTRY_VERIFY(card->hasFocus());
        // A card scrolled out of its viewport is clipped away and has an empty visible region, so
        // focus alone would not prove the scrolling.
        QVERIFY(!card->visibleRegion().isEmpty());
        // The screen clears the request once it has acted on it, so it does not pull the focus
        // back later.
        QCOMPARE(h.navigation.request(), std::nullopt);
    }

    // Unfolding reads the person and their five latest entries once for the card's life;
    // a live event about them reads again while it is open, keeping the old facts meanwhile.
    void contextIsReadOnceAndAgainAfterAnEvent()
    {
        ScreenHarness h;
        h.signIn("me", {"identity-admin"});
        h.api->answers.listApprovals.always(page(mixed()));
        v1::GetPersonResponse person;
        person.mutable_person()->set_username("for-other");
        person.mutable_person()->set_created_by("carl");
        h.api->answers.getPerson.always(person);
        h.show<ui::ApprovalsScreen>();
        QVERIFY(!h.find("context-panel-other"));
        const auto unfolded = [&h] {
            // Read through the accessibility interface, because that is where a screen reader
            // learns whether the panel is open. The button is looked up at each call, so a rebuilt
            // card does no harm.
            return QAccessible::queryAccessibleInterface(h.button("context-other"))->state().expanded;
        };
        QVERIFY(!unfolded());

        h.click("context-other");
        QVERIFY(unfolded());
        QCOMPARE(h.api->calls("getPerson").value(0).arg("username"), QStringLiteral("for-other"));
        // Opening the panel also asks for the person's audit entries, limited to five by the page
        // size.
        const auto audit = h.api->calls("listAudit").value(0).request<v1::ListAuditRequest>();
        QCOMPARE(audit.person(), "for-other");
        QCOMPARE(audit.page_size(), 5);
        QVERIFY(h.label("context-person-other").contains(QStringLiteral("Created by carl")));
        // The scripted person carries no access, and the panel says so instead of leaving the line
        // blank.
        QCOMPARE(h.label("context-access-other"), QStringLiteral("No access."));
        QCOMPARE(h.button("context-other")->accessibleName(), QStringLiteral("Hide context about for-other"));

        h.click("context-other");
        QVERIFY(!h.find("context-panel-other"));
        QVERIFY(!unfolded());
        h.click("context-other");
        QVERIFY(h.find("context-panel-other"));
        // Folding and unfolding again uses the facts already read.
        QCOMPARE(h.api->count("getPerson"), 1);

        auto &approvals = h.scope.store<state::ApprovalsStore>();
        // The second read is held so that the panel can be checked while the new facts are still
        // on their way.
        const auto held = h.api->answers.getPerson.hold();
        // Stands in for the live event by telling the store directly that the person changed.
        approvals.personChanged("for-other");
        h.click("approvals-refresh");
        settle();
        QCOMPARE(h.api->count("getPerson"), 2);
        QVERIFY(h.find("context-person-other")); // the old facts stay until the answer
        person.mutable_person()->set_created_by("dora");
        // The same message now names dora, so finding her name shows that the panel took the
        // second answer.
        held->resolve(person);
        settle();
        QVERIFY(h.label("context-person-other").contains(QStringLiteral("Created by dora")));

        h.click("context-open-audit-other");
        QCOMPARE(h.navigation.section(), ui::Section::audit);
        // The audit store is given the person before that section is opened, so its list will be
        // filtered by them.
        QCOMPARE(h.scope.store<state::AuditStore>().person(), QStringLiteral("for-other"));
    }

    void openGoesToThePerson()
    {
        ScreenHarness h;
        // An auditor cannot decide on the request, yet may still follow it to the person.
        h.signIn("me", {"identity-auditor"});
        h.api->answers.listApprovals.always(page(mixed()));
        h.show<ui::ApprovalsScreen>();
        h.click("open-other");
        QCOMPARE(h.navigation.section(), ui::Section::people);
        QCOMPARE(h.navigation.person(), std::optional<QString>("for-other"));
    }
};

QTEST_MAIN(ApprovalsScreenTest)
#include "test_approvals_screen.moc"
