/*
 * Builds common screen parts, or opens sheets and dialogs over a test window, and checks the
 * texts, sizes and results that come out. Controls are found by object name, so those names are
 * part of what is tested. Sheets and dialogs answer through a continuation on a task, so the tests
 * open one, act on it with mouse or keys, wait for a flag set by the continuation, and then read
 * the value. For approver details the visible texts are gathered into a map from name to text and
 * compared as a whole, so an unexpected named text fails too.
 */
#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

#include "api/ApiError.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "tests/support/KitWindow.h"
#include "ui/common/ApproverInfo.h"
#include "ui/common/Details.h"
#include "ui/common/Failure.h"
#include "ui/common/Layout.h"
#include "ui/common/SheetHandle.h"
#include "ui/common/Sheets.h"

using namespace quorvel;
using namespace quorvel::ui;
namespace v1 = veltrin::identity::v1;

namespace {

// The kit window, over which sheets and dialogs open.
struct Window : test::KitWindow {
    // Searches the whole tree below nav(), where open sheets and dialogs are found as well. The
    // result is null when nothing has both the name and the type, so callers check it or rely on
    // an earlier check.
    template <typename T = QWidget> T *find(const QString &id) const { return nav()->findChild<T *>(id); }
    void click(const QString &id) const
    {
        // A missing button makes QVERIFY2 record the failure with the id and return from click()
        // alone. The calling test goes on, and usually fails again at its next wait.
        auto *button = find<VeltrinButton>(id);
        QVERIFY2(button, qPrintable(id));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

// What a sheet operation handed back, once it did.
template <typename T> struct Outcome {
    // Kept apart from the value because a default value can also be a real result: an empty
    // optional is what a cancelled sheet hands back. Tests wait for this flag before they compare
    // the value.
    bool done = false;
    T value{};
};

// The state comes in as a plain int so that rows can pass numbers outside the named states, such
// as 12. The fixed id "r7" ends up in the object names the tests look for, as in
// "who-approves-r7", and the kind together with "ada" gives the text "Enable ada".
v1::ApprovalRequest request(int state, QStringList eligible, QList<std::pair<QString, QString>> excluded)
{
    v1::ApprovalRequest r;
    r.set_id("r7");
    r.set_state(v1::ApprovalState(state));
    r.set_kind(v1::APPROVAL_KIND_ENABLE_PERSON);
    r.set_target_username("ada");
    for (const auto &name : eligible)
        r.add_eligible_approvers(name.toStdString());
    // The order of the pairs is kept, and the expected text depends on it: grace then alan gives
    // "Cannot approve: grace (created ada), alan (is the requester)".
    for (const auto &[name, why] : excluded) {
        auto *e = r.add_excluded_approvers();
        e->set_username(name.toStdString());
        e->set_why(why.toStdString());
    }
    return r;
}

// The texts of the parts a widget shows, by their keys.
QMap<QString, QString> shownTexts(QWidget *root)
{
    QMap<QString, QString> texts;
    for (auto *label : root->findChildren<VeltrinLabel *>()) {
        // isVisibleTo(root) asks whether the label would show if root did, so a label hidden by
        // itself or by a parent below root is left out. Labels without a name are skipped because
        // they have no key.
        if (!label->objectName().isEmpty() && label->isVisibleTo(root))
            texts.insert(label->objectName(), label->text());
    }
    // Banners go into the same map after the labels. Should a banner share its name with a label,
    // insert() would replace the label's text.
    for (auto *banner : root->findChildren<VeltrinBanner *>()) {
        if (!banner->objectName().isEmpty() && banner->isVisibleTo(root))
            texts.insert(banner->objectName(), banner->text());
    }
    return texts;
}

// The adjacent pieces join into one string with no line breaks. The comparisons are exact, so any
// change of wording or spacing in the part has to be repeated here.
const QString noApprover = QStringLiteral("Nobody can approve this yet. It needs another active "
                                          "identity-admin who is not the requester or the person "
                                          "it is for, did not create either of them, and was not created by "
                                          "either. Ask for one to be added first, then "
                                          "ask them to approve.");

} // namespace

using Texts = QMap<QString, QString>;
using Excluded = QList<std::pair<QString, QString>>;

// Qt Test pairs each slot ending in _data with the slot of the same name without it, and runs that
// test once per row. The column names and types must match the QFETCH calls in the test, or the
// run aborts.
class ScreenPartsTest : public QObject {
    Q_OBJECT

private slots:
    // Only the empty text is replaced. A screen reader hears the label as the name and the
    // value as the text and value, and selects in it as the mouse does.
    void factRowValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "-";
        // A single space is a real value and stays as it is; replacing it with "-" would mean the
        // row trims before it checks for empty.
        QTest::newRow("one space") << " "
                                   << " ";
        QTest::newRow("text") << "ada"
                              << "ada";
        QTest::newRow("lines") << "Prefers mornings.\nAsk first."
                               << "Prefers mornings.\nAsk first.";
    }
    void factRowValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        FactRow row("User name", value, 110);
        // The cast gives null when the row shows its value in some other kind of widget, and the
        // check after it stops the test before the pointer is used.
        auto *text = qobject_cast<VeltrinSelectableText *>(row.field());
        QVERIFY(text);
        QCOMPARE(text->text(), shown);

        // Qt keeps the interface in its own cache, so it is not deleted here.
        auto *iface = QAccessible::queryAccessibleInterface(text);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("User name"));
        QCOMPARE(iface->text(QAccessible::Value), shown);
        auto *read = iface->textInterface();
        QVERIFY(read);
        // The count is compared with the shown text, not the given one: an empty value must count
        // as 1 character, the "-".
        QCOMPARE(read->characterCount(), int(shown.size()));
        QCOMPARE(read->text(0, read->characterCount()), shown);
        QVERIFY(iface->state().selectableText);
        // Selection 0 is set from offset 0 up to, but not including, offset 1. For "ada" that
        // selects "a", which the widget itself must then report as its selected text.
        read->setSelection(0, 0, 1);
        QCOMPARE(text->selectedText(), shown.left(1));
        // The -1 values make an interface that leaves the offsets untouched fail, since the
        // expected pair is 0 and 1.
        int start = -1, end = -1;
        read->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 1));
    }

    // A line's detail keeps its line breaks, however wide its place.
    void lineDetailKeepsItsLines()
    {
        Line line({.title = "Board", .detail = "operator\nExpires never."});
        // The detail is taken as the second label in the line, after the title. With fewer than
        // two labels value(1) gives null, which the next check catches.
        auto *detail = line.findChildren<VeltrinLabel *>().value(1);
        QVERIFY(detail);
        QCOMPARE(detail->text(), QStringLiteral("operator\nExpires never."));
        const int oneLine = VeltrinLabel::lineHeight(VeltrinText::caption());
        // At 2000 pixels neither part of the text needs to wrap, so a height of two lines can come
        // only from the line break in the text.
        QCOMPARE(detail->heightForWidth(2000), 2 * oneLine);
    }

    // Controls that do not fit go to the next line, centred on it; none is cut off.
    void actionRowWraps()
    {
        auto *reset = new VeltrinButton({.label = "Reset password…", .onPressed = [] {}});
        auto *unlock = new VeltrinButton({.label = "Unlock…", .onPressed = [] {}});
        auto *tall = new QWidget;
        // Made 60 high to stand above the buttons, so that it sets the height of its line and the
        // centring of its neighbour can be measured.
        tall->setFixedSize(40, 60);
        auto *disable = new VeltrinButton({.label = "Disable…", .onPressed = [] {}});
        ActionRow row({reset, unlock, tall, disable});
        QCOMPARE(row.heightForWidth(2000), 60);

        // This is exactly the room for two buttons and the gap of 8 between them, so the third
        // control has to start a new line. One pixel less would move "Unlock…" down as well.
        const int width = reset->sizeHint().width() + 8 + unlock->sizeHint().width();
        row.resize(width, row.heightForWidth(width));
        row.show();
        // geometry() is given in the coordinates of the parent, so comparing it with the rectangle
        // of the row relies on the controls being direct children of the row.
        for (QWidget *control : std::initializer_list<QWidget *>{reset, unlock, tall, disable})
            QVERIFY(row.rect().contains(control->geometry()));
        QCOMPARE(unlock->y(), reset->y());
        // The second line starts below the buttons and a gap of 8. With buttons 32 high, for
        // example, the tall widget sits at y = 40 and the whole row is 32 + 8 + 60 = 100 high.
        QCOMPARE(tall->pos(), QPoint(0, reset->height() + 8));
        QCOMPARE(disable->geometry().center().y(), tall->geometry().center().y());
        QCOMPARE(row.height(), reset->height() + 8 + 60);
    }

    // The rows cross three choices: whether the request is pending, whether anyone is eligible,
    // and whether the excluded are asked for. The warning that nobody can approve does not depend
    // on showExcluded, while the list of the excluded needs both the flag and at least one entry.
    void approverInfo_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("eligible");
        QTest::addColumn<Excluded>("excluded");
        QTest::addColumn<bool>("showExcluded");
        QTest::addColumn<Texts>("shown");
        const Excluded two = {{"grace", "created ada"}, {"alan", "is the requester"}};
        const QString cannot = "Cannot approve: grace (created ada), alan (is the requester)";
        // Stored as int because the column was declared as int, and Qt Test insists that the
        // streamed type is the declared one.
        const int pending = v1::APPROVAL_STATE_PENDING;
        QTest::newRow("pending, two can approve") << pending << QStringList{"ken", "barbara"} << two << false
                                                  << Texts{{"who-approves-r7", "Can approve: ken, barbara"}};
        QTest::newRow("pending, with the excluded")
            << pending << QStringList{"ken"} << two << true
            << Texts{{"who-approves-r7", "Can approve: ken"}, {"excluded-r7", cannot}};
        QTest::newRow("nobody can approve, excluded listed")
            << pending << QStringList{} << two << true
            << Texts{{"no-approver-r7", noApprover}, {"excluded-r7", cannot}};
        QTest::newRow("nobody can approve, excluded not asked for")
            << pending << QStringList{} << two << false << Texts{{"no-approver-r7", noApprover}};
        QTest::newRow("nobody can approve, nobody excluded")
            << pending << QStringList{} << Excluded{} << true << Texts{{"no-approver-r7", noApprover}};
        // These rows have an eligible approver, two excluded people and the flag set, so an empty
        // result can come only from the state. The number 12 stands for a state that this client
        // has no name for.
        for (const auto &[state, name] : {std::pair{int(v1::APPROVAL_STATE_APPROVED), "approved"},
                                          {int(v1::APPROVAL_STATE_REJECTED), "rejected"},
                                          {int(v1::APPROVAL_STATE_CANCELLED), "cancelled"},
                                          {int(v1::APPROVAL_STATE_EXPIRED), "expired"},
                                          {int(v1::APPROVAL_STATE_UNSPECIFIED), "unspecified"},
                                          {12, "a newer server's state"}})
            QTest::newRow(name) << state << QStringList{"ken"} << two << true << Texts{};
    }
    void approverInfo()
    {
        QFETCH(int, state);
        QFETCH(QStringList, eligible);
        QFETCH(Excluded, excluded);
        QFETCH(bool, showExcluded);
        QFETCH(Texts, shown);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // Handed to the layout of the page, which makes the page its parent, so it is destroyed
        // along with the page at the end of the test.
        auto *info = new ApproverInfo(request(state, eligible, excluded), showExcluded);
        column->addWidget(info);
        page.show();
        QCOMPARE(shownTexts(&page), shown);
        // A request that is not pending takes no room at all.
        QCOMPARE(info->isVisible(), !shown.isEmpty());
    }

    // Values without a tone of their own fall back to neutral. The 42 covers a number outside the
    // named states, which must not be taken for success or warning.
    void personStateTone_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<VeltrinTone>("tone");
        QTest::newRow("active") << int(v1::PERSON_STATE_ACTIVE) << VeltrinTone::success;
        QTest::newRow("disabled") << int(v1::PERSON_STATE_DISABLED) << VeltrinTone::warning;
        QTest::newRow("offboarded") << int(v1::PERSON_STATE_OFFBOARDED) << VeltrinTone::neutral;
        QTest::newRow("unspecified") << int(v1::PERSON_STATE_UNSPECIFIED) << VeltrinTone::neutral;
        QTest::newRow("a newer server's value") << 42 << VeltrinTone::neutral;
    }
    void personStateTone()
    {
        QFETCH(int, state);
        QFETCH(VeltrinTone, tone);
        QCOMPARE(ui::personStateTone(v1::PersonState(state)), tone);
    }

    // An empty press ends the test once the button state is checked, so the result of such a row
    // is not compared. Elsewhere the result tells two endings apart: an empty string is a
    // confirmed sheet without a reason, no value at all is a cancelled one.
    void reasonSheet_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("help"); // the text under the field
        QTest::addColumn<bool>("canConfirm");
        QTest::addColumn<QString>("press");
        QTest::addColumn<std::optional<QString>>("result");
        const QString required = "Required. It is kept in the audit.";
        QTest::newRow("required, nothing typed")
            << true << "" << required << false << "" << std::optional<QString>();
        QTest::newRow("required, spaces only")
            << true << "   " << required << false << "" << std::optional<QString>();
        QTest::newRow("required, trimmed") << true << "  left the team  " << required << true
                                           << "reason-confirm" << std::optional<QString>("left the team");
        QTest::newRow("optional, empty confirmed")
            << false << ""
            << "" << true << "reason-confirm" << std::optional<QString>("");
        QTest::newRow("optional, spaces confirmed as empty")
            << false << "  "
            << "" << true << "reason-confirm" << std::optional<QString>("");
        // The typed "why" is dropped on cancel; the confirm button is active all the same, as the
        // reason is optional here.
        QTest::newRow("cancel") << false << "why"
                                << "" << true << "reason-cancel" << std::optional<QString>();
    }
    void reasonSheet()
    {
        QFETCH(bool, required);
        QFETCH(QString, typed);
        QFETCH(QString, help);
        QFETCH(bool, canConfirm);
        QFETCH(QString, press);
        QFETCH(std::optional<QString>, result);
        Window w;
        // The continuation holds its own share of the outcome, so it can still write to it after
        // this function has returned. That matters in rows that press nothing and leave with the
        // sheet open.
        auto outcome = std::make_shared<Outcome<std::optional<QString>>>();
        askReason(w.home, {.title = "Disable ada",
                           .message = "She can no longer sign in.",
                           .action = "Disable",
                           .options = {.required = required}})
            .then([outcome](std::optional<QString> reason) {
                outcome->done = true;
                outcome->value = std::move(reason);
            });
        auto *field = w.find<VeltrinTextField>("reason-field");
        QVERIFY(field);
        QVERIFY(field->isMultiLine());
        // The keys below go to whatever has the focus, so typing must wait until it is inside the
        // field. While nothing has the focus, isAncestorOf(nullptr) is false and the wait goes on.
        QTRY_VERIFY(field->isAncestorOf(QApplication::focusWidget()));
        // Collects the visible labels around the field apart from its caption. An optional reason
        // must leave this list empty, so a blank help label that still takes up room would fail.
        const QStringList shownHelp = [&] {
            QStringList texts;
            for (auto *label : field->parentWidget()->findChildren<VeltrinLabel *>())
                if (label->isVisible() && label->text() != "Reason")
                    texts << label->text();
            return texts;
        }();
        QCOMPARE(shownHelp, help.isEmpty() ? QStringList() : QStringList{help});

        QTest::keyClicks(QApplication::focusWidget(), typed);
        // The field keeps the text as typed, spaces included; trimming shows only in the result,
        // where "  left the team  " becomes "left the team".
        QCOMPARE(field->text(), typed);
        auto *confirm = w.find<VeltrinButton>("reason-confirm");
        QCOMPARE(confirm->isActive(), canConfirm);
        if (press.isEmpty())
            return;
        w.click(press);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, result);
    }

    // The button follows every change of the text, back and forth.
    void reasonConfirmFollowsTheText()
    {
        Window w;
        // The required option is left at its default, and the last check shows that this default
        // asks for a reason: blank text makes the button inactive.
        askReason(w.home, {.title = "Revoke the role", .action = "Revoke", .options = {.destructive = true}});
        auto *field = w.find<VeltrinTextField>("reason-field");
        auto *confirm = w.find<VeltrinButton>("reason-confirm");
        QCOMPARE(confirm->props().kind, VeltrinButtonKind::destructive);
        QCOMPARE(confirm->props().label, QStringLiteral("Revoke"));
        // Text set through the controller produces no key events, so the button has to follow the
        // text itself. The checks come without a wait, so it must follow at once.
        field->controller()->setText("x");
        QVERIFY(confirm->isActive());
        // Spaces and a line break count as no reason, just like an empty field.
        field->controller()->setText(" \n ");
        QVERIFY(!confirm->isActive());
    }

    // Both rows are given the same server message. With code 10 it must be replaced by the
    // conflict text, with code 9 it must come through word for word.
    void errorDialogs_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("version conflict")
            << 10 << "Changed by someone else"
            << "This person was changed by someone else while you were working. It is shown as it is now; "
               "nothing "
               "of yours was saved. Look again, then repeat the action if it still applies.";
        QTest::newRow("any other failure") << 9 << "Not done"
                                           << "The person is offboarded.";
    }
    // Exactly one dialog, and the server's own words only when they are not a version conflict.
    void errorDialogs()
    {
        QFETCH(int, code);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Window w;
        bool done = false;
        // Wrapped without being thrown, in the form in which a caught failure is passed on.
        const auto failure = std::make_exception_ptr(api::ApiError(code, "The person is offboarded."));
        reportError(w.home, failure).then([&done] { done = true; });
        QCOMPARE(w.nav()->overlays().size(), 1);
        QCOMPARE(w.find<VeltrinLabel>("dialog-title")->text(), title);
        QCOMPARE(w.find<VeltrinLabel>("dialog-message")->text(), message);
        w.click("dialog-ok");
        QTRY_VERIFY(done);
        // Waited for separately, because the task may finish before the overlay has been taken
        // down.
        QTRY_VERIFY(w.nav()->overlays().isEmpty());
    }

    // An ordinary standard exception gives its own message too, so callers need not know which
    // kind they caught.
    void errorTextOfAnyFailure()
    {
        QCOMPARE(errorText(std::make_exception_ptr(api::ApiError(5, "No such person."))), "No such person.");
        QCOMPARE(errorText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    }

    // A typed sheet yields what it closed with, and nothing once it was dismissed, even when
    // its close comes after the dismissal.
    void typedSheetYieldsItsResult_data()
    {
        QTest::addColumn<bool>("dismissFirst");
        QTest::addColumn<std::optional<QPoint>>("result");
        QTest::newRow("closed with a value") << false << std::optional<QPoint>(QPoint(3, 4));
        QTest::newRow("dismissed, then closed") << true << std::optional<QPoint>();
    }
    void typedSheetYieldsItsResult()
    {
        QFETCH(bool, dismissFirst);
        QFETCH(std::optional<QPoint>, result);
        Window w;
        // The handle exists only once showSheet calls the builder, hence the optional. The check
        // after the call requires the builder to have run before showSheet returned.
        std::optional<SheetHandle<QPoint>> handle;
        auto outcome = std::make_shared<Outcome<std::optional<QPoint>>>();
        showSheet<QPoint>(w.home, [&handle](SheetHandle<QPoint> sheet) -> QWidget * {
            handle = sheet;
            return new VeltrinSheet({.title = "Where"});
        }).then([outcome](std::optional<QPoint> point) {
            outcome->done = true;
            outcome->value = point;
        });
        QVERIFY(handle);
        if (dismissFirst)
            QTest::keyClick(w.nav()->topOverlay(), Qt::Key_Escape);
        // Runs in both rows. After Escape the sheet has already ended with no value, so this late
        // close must neither change the result to (3, 4) nor fail.
        handle->close(QPoint(3, 4));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, result);
    }

    // A one-time secret is not lost to a stray Escape or click outside.
    void secretSheetClosesOnlyWithDone()
    {
        Window w;
        bool done = false;
        showSecretSheet(w.home, "Password reset", "q7-Lm2-Xo9").then([&done] { done = true; });
        QCOMPARE(w.find<QLabel>("secret-value")->text(), QStringLiteral("q7-Lm2-Xo9"));
        auto *layer = w.nav()->topOverlay();
        QTest::keyClick(layer, Qt::Key_Escape);
        // The point lies near the corner of the layer, away from the panel, so it counts as a
        // click outside the sheet.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        // Gives the event loop time to deliver a close that Escape or the click might have queued;
        // without it the next check could pass too early.
        QTest::qWait(20);
        QVERIFY(!done);
        w.click("secret-done");
        QTRY_VERIFY(done);
    }

    void requestResultSaysWhoCanApprove()
    {
        Window w;
        bool done = false;
        showRequestResult(w.home, request(v1::APPROVAL_STATE_PENDING, {}, {{"grace", "created ada"}}))
            .then([&done] { done = true; });
        // The search starts at the panel, so labels of the window beneath the sheet do not count.
        auto *sheet = w.nav()->topOverlay()->panel();
        const Texts texts = shownTexts(sheet);
        QCOMPARE(texts.value("no-approver-r7"), noApprover);
        QCOMPARE(texts.value("excluded-r7"), QStringLiteral("Cannot approve: grace (created ada)"));
        QVERIFY(texts.value("request-explain").startsWith("This change gives more access"));
        QStringList labels;
        // The heading is looked for by its text among all labels, named or not, and a failure
        // prints the whole list.
        for (auto *label : sheet->findChildren<VeltrinLabel *>())
            labels << label->text();
        QVERIFY2(labels.contains("Enable ada"), qPrintable(labels.join(" | ")));
        w.click("request-done");
        QTRY_VERIFY(done);
    }
};

// Provides main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(ScreenPartsTest)
#include "test_screen_parts.moc"
