// The person sheets on their own: what the edit and link-an-account sheets hand back,
// and the offboarding result with its checklist.
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTextField.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KitWindow.h"
#include "ui/people/EditPersonSheet.h"
#include "ui/people/LinkedAccountSheet.h"
#include "ui/people/OffboardResult.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QtTest>

using namespace quorvel;
using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

namespace {

// Gives the tests a window plus shorthand that reaches widgets by object name, so they drive the
// sheets through their controls. The lookups start at nav(), so a sheet is found wherever it sits
// below that widget.
struct Window : test::KitWindow {
    // Returns the first visible match of the given type, or null. Hidden widgets are skipped
    // because a closed sheet's controls can share a name with those of the next one. Null is a
    // valid answer, which the tests use to assert that a control is absent.
    template <typename T = QWidget> T *find(const QString &id) const
    {
        for (auto *found : nav()->findChildren<T *>(id))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Replaces the whole text through the field's controller instead of sending keys, so earlier
    // content such as "Ann" does not remain in front. By default a failed QVERIFY2 returns from
    // this helper only: the failure is recorded, but the calling test runs on.
    void type(const QString &id, const QString &text) const
    {
        auto *field = find<VeltrinTextField>(id);
        QVERIFY2(field, qPrintable(id));
        field->controller()->setText(text);
    }
    void click(const QString &id) const
    {
        auto *button = find<VeltrinButton>(id);
        QVERIFY2(button, qPrintable(id));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // A banner that is absent or hidden reads as an empty string, so comparing it with an expected
    // message fails normally instead of dereferencing null.
    QString error(const QString &id) const
    {
        auto *banner = find<VeltrinBanner>(id);
        return banner ? banner->text() : QString();
    }
};

// Builds the response that the result sheet shows. Sessions are a plain number, while grants and
// requests are lists whose lengths are the counts, hence the loops. With steps at 0 the sheet has
// no checklist.
v1::OffboardPersonResponse offboarded(int sessions, int grants, int requests, int steps)
{
    v1::OffboardPersonResponse response;
    response.mutable_person()->set_username("member");
    response.mutable_person()->set_display_name("Mia Member");
    response.set_sessions_ended(sessions);
    for (int i = 0; i < grants; ++i)
        response.add_grants_ended()->set_id("g" + std::to_string(i));
    for (int i = 0; i < requests; ++i)
        response.add_requests_cancelled("r" + std::to_string(i));
    for (int i = 0; i < steps; ++i) {
        auto *step = response.add_remaining_steps();
        step->set_store(v1::LINKED_STORE_ACTIVATION);
        step->set_external_id("subject-" + std::to_string(i));
        // Only the first step names an operator, so a checklist of two or more covers both
        // wordings: "subject-0 (op-nordic)" and plain "subject-1".
        step->set_operator_id(i == 0 ? "op-nordic" : "");
        step->set_instruction("Revoke the credential.");
    }
    return response;
}

} // namespace

// Each test opens one sheet in its own window, works its controls and checks what the continuation
// receives. Results arrive through the event loop, so expected ones are awaited with QTRY_VERIFY,
// and a result that must not come is given a short wait before its absence is checked.
class PersonSheetsTest : public QObject {
    Q_OBJECT

private slots:
    // An overlay still open when its window goes ends its wait on a later turn of the
    // event loop: let that turn come, so that no test leaves a coroutine suspended.
    void cleanup() { quorvel::test::settle(); }
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row. The column names must match the QFETCH variables there.
    void editKeepsTheNameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("savedName"); // empty: refused
        QTest::addColumn<QString>("savedNote");
        QTest::newRow("80 characters") << QString(80, 'n') << "Ops" << QString(80, 'n') << "Ops";
        // 83 characters are typed, 2 + 80 + 1, yet the name is accepted: the limit applies to the
        // text after the outer spaces are removed.
        QTest::newRow("80 within spaces") << "  " + QString(80, 'n') + " "
                                          << "" << QString(80, 'n') << "";
        QTest::newRow("81 characters") << QString(81, 'n') << "Ops" << QString() << QString();
        QTest::newRow("spaces only") << "   "
                                     << "Ops" << QString() << QString();
        QTest::newRow("note of spaces clears it") << "Ann Lee"
                                                  << "   "
                                                  << "Ann Lee"
                                                  << "";
    }

    void editKeepsTheNameRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, note);
        QFETCH(QString, savedName);
        QFETCH(QString, savedNote);
        Window w;
        v1::Person person;
        person.set_username("ann");
        person.set_display_name("Ann");
        person.set_note("old note");
        // The outer optional tells whether the sheet has finished, the inner one whether it gave
        // an edit. Cancelling therefore sets the outer and leaves the inner empty, which differs
        // from a sheet that is still open.
        std::optional<std::optional<PersonEdit>> result;
        showEditSheet(w.home, person).then([&result](std::optional<PersonEdit> edit) { result = edit; });
        // The fields must start with the person's present values. This is checked before typing,
        // which overwrites them.
        QCOMPARE(w.find<VeltrinTextField>("edit-name")->text(), QStringLiteral("Ann"));
        QCOMPARE(w.find<VeltrinTextField>("edit-note")->text(), QStringLiteral("old note"));
        w.type("edit-name", name);
        w.type("edit-note", note);
        w.click("edit-save");
        if (savedName.isEmpty()) {
            // Lets the event loop run first, since a result wrongly delivered on a later turn
            // would otherwise be missed by the check below.
            QTest::qWait(20);
            QVERIFY(!result);
            QCOMPARE(w.error("edit-error"), QStringLiteral("Give the full name, 1 to 80 characters."));
            // Cancelling after the refusal shows that the sheet stayed usable, and ends its wait
            // before the local result goes out of scope.
            w.click("edit-cancel");
            QTRY_VERIFY(result);
            QVERIFY(!*result);
            return;
        }
        QTRY_VERIFY(result && *result);
        QCOMPARE((*result)->displayName, savedName);
        QCOMPARE((*result)->note, savedNote);
    }

    void linkedEntryFollowsTheStore_data()
    {
        QTest::addColumn<QString>("typedUnder"); // the store chosen while typing
        QTest::addColumn<QString>("addedUnder"); // the store chosen when adding
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("savedId"); // empty: refused
        QTest::addColumn<QString>("savedOperator");
        // A blank id is accepted for this store and saved as "shared"; the console row below types
        // a blank id too and is refused.
        QTest::newRow("shared status board login") << "Status board and Halvard login"
                                                   << "Status board and Halvard login"
                                                   << "  "
                                                   << "shared"
                                                   << "";
        QTest::newRow("console without an id") << "Console user (Strandel, Orvik)"
                                               << "Console user (Strandel, Orvik)"
                                               << " "
                                               << ""
                                               << "";
        QTest::newRow("activation keeps its operator") << "Activation credential (Pennock)"
                                                       << "Activation credential (Pennock)"
                                                       << " subj-1 "
                                                       << "subj-1"
                                                       << "op-nordic";
        // The one row where the two stores differ: the operator is typed under the activation
        // store, then the choice moves to "Other account", and the saved operator must be empty.
        QTest::newRow("operator dropped with another store") << "Activation credential (Pennock)"
                                                             << "Other account"
                                                             << "acct-9"
                                                             << "acct-9"
                                                             << "";
    }

    void linkedEntryFollowsTheStore()
    {
        QFETCH(QString, typedUnder);
        QFETCH(QString, addedUnder);
        QFETCH(QString, id);
        QFETCH(QString, savedId);
        QFETCH(QString, savedOperator);
        Window w;
        std::optional<std::optional<v1::LinkedAccount>> result;
        showLinkedSheet(w.home).then(
            [&result](std::optional<v1::LinkedAccount> account) { result = account; });
        auto *store = w.find<VeltrinSelect>("linked-store");
        QCOMPARE(store->shownText(), QStringLiteral("Console user (Strandel, Orvik)"));
        // The operator field is not shown for the store selected at the start.
        QVERIFY(!w.find("linked-operator"));
        // The row's text has to equal a label in the select exactly, because indexOf gives -1 for
        // anything else.
        store->choose(int(store->labels().indexOf(typedUnder)));
        w.type("linked-id", id);
        // Filled in only when the chosen store shows the field. The activation row would still
        // fail if it were missing, as it expects "op-nordic" to be saved, without the spaces typed
        // here.
        if (w.find("linked-operator"))
            w.type("linked-operator", QStringLiteral(" op-nordic "));
        w.type("linked-note", QStringLiteral(" desk 4 "));
        store->choose(int(store->labels().indexOf(addedUnder)));
        QCOMPARE(w.find<VeltrinTextField>("linked-id")->text(), id); // a new choice keeps the typing
        w.click("linked-save");
        if (savedId.isEmpty()) {
            QTest::qWait(20);
            QVERIFY(!result);
            QCOMPARE(w.error("linked-error"), QStringLiteral("Say which account it is."));
            w.click("linked-cancel");
            QTRY_VERIFY(result);
            QVERIFY(!*result);
            return;
        }
        QTRY_VERIFY(result && *result);
        const v1::LinkedAccount &account = **result;
        QCOMPARE(QString::fromStdString(account.external_id()), savedId);
        QCOMPARE(QString::fromStdString(account.operator_id()), savedOperator);
        QCOMPARE(QString::fromStdString(account.note()), QStringLiteral("desk 4"));
        // The last branch stands for the status board alone. The console row is refused and
        // returns earlier, so a new row that saves a console account needs its own branch here.
        QCOMPARE(account.store(), addedUnder.startsWith("Other")        ? v1::LINKED_STORE_OTHER
                                  : addedUnder.startsWith("Activation") ? v1::LINKED_STORE_ACTIVATION
                                                                        : v1::LINKED_STORE_STATUS_BOARD);
        // The sheet leaves who added the account, and when, unset in what it hands back.
        QVERIFY(account.added_by().empty());
        QVERIFY(!account.has_added_at());
    }

    void offboardSummaryCountsEachKind_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::addColumn<int>("grants");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("summary");
        // The two rows together put each kind in both singular and plural; zero takes the plural,
        // as in "0 grants ended".
        QTest::newRow("one, none, two")
            << 1 << 0 << 2 << "Done here: 1 session ended, 0 grants ended, 2 requests cancelled.";
        QTest::newRow("two, one, one")
            << 2 << 1 << 1 << "Done here: 2 sessions ended, 1 grant ended, 1 request cancelled.";
    }

    void offboardSummaryCountsEachKind()
    {
        QFETCH(int, sessions);
        QFETCH(int, grants);
        QFETCH(int, requests);
        QFETCH(QString, summary);
        Window w;
        bool closed = false;
        showOffboardResult(w.home, offboarded(sessions, grants, requests, 0)).then([&closed] {
            closed = true;
        });
        QCOMPARE(w.find<VeltrinLabel>("offboard-summary")->text(), summary);
        QVERIFY(!w.find("offboard-steps-title"));
        QVERIFY(!w.find("offboard-copy")); // no checklist to copy
        // Escape must not dismiss the result; it closes through its Done button.
        QTest::keyClick(w.nav()->topOverlay(), Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(!closed);
        w.click("offboard-done");
        QTRY_VERIFY(closed);
    }

    // A click on a step's text or on its box flips that one tick; the next offboarding
    // starts with none.
    void ticksAreForTheMomentOnly()
    {
        Window w;
        // Both rounds share one window: the first sets ticks and closes, the second opens a new
        // result and must find all three clear.
        for (int round = 0; round < 2; ++round) {
            bool closed = false;
            showOffboardResult(w.home, offboarded(1, 1, 0, 3)).then([&closed] { closed = true; });
            QTRY_VERIFY(w.find("offboard-step-2"));
            auto *result = w.nav()->findChild<OffboardResult *>();
            QCOMPARE(result->ticks(), (std::vector<bool>{false, false, false}));
            QCOMPARE(w.find<VeltrinLabel>("offboard-steps-title")->text(),
                     QStringLiteral("Still to do by hand (3)"));
            QCOMPARE(w.find("offboard-step-0")->findChild<VeltrinCheckbox *>()->accessibleName(),
                     QStringLiteral("Activation: subject-0 (op-nordic). Revoke the credential."));
            // With nothing ticked, Done brings up the question, so closing takes a second click.
            if (round == 1) {
                w.click("offboard-done");
                QTRY_VERIFY(w.find("offboard-close-anyway"));
                w.click("offboard-close-anyway");
                QTRY_VERIFY(closed);
                break;
            }
            for (int i = 0; i < 3; ++i) {
                auto *row = w.find(QStringLiteral("offboard-step-%1").arg(i));
                // The click goes to the row widget, 5 pixels in from its right and top edges, not
                // to the checkbox, and must still flip the tick.
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, 5));
            }
            QCOMPARE(result->ticks(), (std::vector<bool>{true, true, true}));
            auto *box = w.find(QStringLiteral("offboard-step-1"))->findChild<VeltrinCheckbox *>();
            // Clicking the box flips step 1 back, from true, true, true to true, false, true. The
            // box's own value is checked as well, so the stored ticks and the display must agree.
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            QCOMPARE(result->ticks(), (std::vector<bool>{true, false, true}));
            QVERIFY(!box->props().value);
            w.click("offboard-done");
            QTRY_VERIFY(w.find("offboard-unticked"));
            QCOMPARE(
                w.find<VeltrinLabel>("offboard-unticked")->text(),
                QStringLiteral("1 step is not ticked. The checklist is not kept anywhere: copy it first if "
                               "it is still needed."));
            w.click("offboard-close-anyway");
            QTRY_VERIFY(closed);
            // Waits until the old rows are out of sight; otherwise the next round's wait for
            // "offboard-step-2" could be met by this round's row.
            QTRY_VERIFY(!w.find("offboard-step-0"));
        }
    }

    // Closing with steps not ticked asks first; keeping it open keeps the ticks.
    void closingWithStepsLeftAsksFirst_data()
    {
        QTest::addColumn<int>("ticked");
        QTest::addColumn<QString>("answer"); // the button pressed on the question, or "Escape"
        QTest::addColumn<bool>("closed");
        // Each row has two steps, so 2 ticked leaves none open. An empty answer means that no
        // question may appear.
        QTest::newRow("all ticked: no question") << 2 << QString() << true;
        QTest::newRow("one left, kept open") << 1 << "offboard-keep" << false;
        QTest::newRow("one left, closed anyway") << 1 << "offboard-close-anyway" << true;
        QTest::newRow("none ticked, question dismissed") << 0 << "Escape" << false;
    }
    void closingWithStepsLeftAsksFirst()
    {
        QFETCH(int, ticked);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        Window w;
        // The continuation holds its own share of the flag, so writing to it stays valid even if
        // it runs after the test function has returned.
        auto done = std::make_shared<bool>(false);
        showOffboardResult(w.home, offboarded(1, 0, 0, 2)).then([done] { *done = true; });
        QTRY_VERIFY(w.find("offboard-step-1"));
        auto *result = w.nav()->findChild<OffboardResult *>();
        for (int i = 0; i < ticked; ++i)
            result->setTick(size_t(i), true);
        w.click("offboard-done");
        if (answer.isEmpty()) {
            QTRY_VERIFY(*done);
            QVERIFY(!w.find("offboard-unticked"));
            return;
        }
        QTRY_VERIFY(w.find("offboard-unticked"));
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(w.nav()->topOverlay(), Qt::Key_Escape);
        else
            w.click(answer);
        // The question goes away whichever answer is given, so the flag is read only after that
        // and a short wait, when a close has had time to arrive.
        QTRY_VERIFY(!w.find("offboard-unticked"));
        QTest::qWait(20);
        QCOMPARE(*done, closed);
        if (!closed) {
            // Keeping it open must leave the same widget with the same number of ticks, not a
            // rebuilt one. Ticking both steps then lets Done close without asking.
            QCOMPARE(w.nav()->findChild<OffboardResult *>(), result);
            QCOMPARE(int(std::ranges::count(result->ticks(), true)), ticked);
            result->setTick(0, true);
            result->setTick(1, true);
            w.click("offboard-done");
            QTRY_VERIFY(*done);
        }
    }

    // The checklist is copied as text with its ticks as they stand.
    void checklistCopiesAsText()
    {
        Window w;
        auto done = std::make_shared<bool>(false);
        showOffboardResult(w.home, offboarded(1, 2, 0, 2)).then([done] { *done = true; });
        QTRY_VERIFY(w.find("offboard-step-1"));
        // Ticking only the second step puts both "[ ]" and "[x]" in the copied text.
        w.nav()->findChild<OffboardResult *>()->setTick(1, true);
        w.click("offboard-copy");
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Mia Member is offboarded\n"
                                "Done here: 1 session ended, 2 grants ended, 0 requests cancelled.\n"
                                "Still to do by hand (2)\n"
                                "[ ] Activation: subject-0 (op-nordic). Revoke the credential.\n"
                                "[x] Activation: subject-1. Revoke the credential.\n"));
        // Copying does not count as ticking: step 0 is still open, so Done asks here too.
        w.click("offboard-done");
        QTRY_VERIFY(w.find("offboard-close-anyway"));
        w.click("offboard-close-anyway");
        QTRY_VERIFY(*done);
    }
};

// Supplies main() with an application object and runs the private slots. The moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PersonSheetsTest)
#include "test_person_sheets.moc"
