// The access review against the development server (demo seed), signed in as an
// identity-admin: decisions applied with one expiry change becoming a request, one change
// a second console made first and one refusal of a frozen service; Cancel midway; the
// question before a review is discarded, however the console is left; the saved report
// compared with the server's state afterwards; the keyboard alone and the names a screen
// reader reads.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/Time.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/Workspace.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "tests/support/OtherClient.h"
#include "ui/apps/AppsScreen.h"
#include "ui/apps/ReviewPage.h"
#include "ui/common/Navigation.h"
#include "util/Csv.h"
#include "util/Labels.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// The holding's grant as the server has it now: the one not ended, else the last ended.
struct Held {
    // Both stay empty when the person never had this role in this app, and both are set when one
    // grant ended and another is running, so neither can be read as the opposite of the other.
    std::optional<v1::Grant> active;
    std::optional<v1::Grant> ended;
};

// The name comes from the accessibility interface, the same source a screen reader uses. A widget
// without an interface gives an empty string, which then fails the comparison with the expected
// name.
QString accessibleName(QWidget *widget)
{
    auto *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

// The tests share one server and one console. applyAndRecord, frozenRefusal, cancelMidway and
// keyboardAndNames call start() unconditionally and so get a fresh pair; discardQuestion,
// inactiveGoesWithTheReview and viewMenuEntry take over a console that is still signed in and call
// start() only when there is none. Those three therefore depend on cleanup(), which Qt Test runs
// after each test function and each data row, to close whatever review was left open.
class ReviewPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server;
    // Declared after the server it was given a pointer to, so that it is also destroyed before it,
    // since members go in reverse order.
    std::unique_ptr<ConsoleHarness> console;
    QTemporaryDir dir;

    // These accessors look their object up on each call and keep no pointer, because start()
    // replaces the whole console and navigation can replace the screen. A pointer taken before
    // such a step must not be used after it.
    ui::Navigation &navigation() const { return console->root()->navigation(); }
    ui::AppsScreen *screen() const { return console->find<ui::AppsScreen>(QString()); }
    // Null both when no Apps screen is found and when that screen has no review, so the tests can
    // wait on !page() for a review to be gone.
    ui::ReviewPage *page() const { return screen() ? screen()->review() : nullptr; }
    VeltrinTable *table() const { return console->find<VeltrinTable>(QStringLiteral("review-table")); }
    // This is the signed-in console's own connection, so heldBy(), which uses it, needs a
    // signed-in workspace.
    std::shared_ptr<api::AccessApi> api() const { return console->controller().workspace()->api(); }
    state::AppsStore &apps() const { return console->controller().workspace()->apps(); }

    // Asks the server anew on each call and blocks until it answers, instead of reading the
    // console's store. That makes it an independent check on what the page claims to have done.
    Held heldBy(const QString &username, const QString &app, const QString &role) const
    {
        // Username, app and role together pick out a holding, and a person can have several grants
        // for it over time. With one ended grant and one running, both fields are filled; an ended
        // grant later in the server's list replaces an earlier one.
        Held held;
        const auto person = awaitSync(api()->getPerson(username));
        for (const auto &grant : person.grants()) {
            if (text(grant.app_id()) != app || text(grant.role()) != role)
                continue;
            if (grant.has_ended_at())
                held.ended = grant;
            else
                held.active = grant;
        }
        return held;
    }

    // A fresh server for each test that changes it: each starts from the demo directory.
    void start()
    {
        // The old console goes first because it works with the old server, which the next line
        // destroys.
        console.reset();
        server = std::make_unique<DevServer>(QStringLiteral("demo"));
        // A port of zero stops here, before a console is launched against a server it could not
        // reach.
        QVERIFY(server->port());
        console = std::make_unique<ConsoleHarness>(server.get());
        console->launch();
        console->signIn(*server, QStringLiteral("admin"));
        QTRY_VERIFY(console->signedIn());
    }

    // Opens the review from its button in the registry, with every record read.
    void openReview(const QString &button)
    {
        // The registry button can only be pressed once the store has loaded. Opening the review
        // may start another read, so the wait for loading to end is repeated after the press,
        // together with one for the first rows.
        navigation().go(ui::Section::apps);
        QTRY_VERIFY(screen() && apps().loaded() && !apps().loading());
        QTRY_VERIFY(console->find(button));
        console->press(button);
        QTRY_VERIFY(page() && table() && !apps().loading() && table()->rowCount() > 0);
        // Rows can be there while their records are still being read; the status label contains
        // "reading" until then. The label's text is also the failure message, so a timeout shows
        // how far it got.
        QTRY_VERIFY2(!console->find<VeltrinLabel>(QStringLiteral("review-status"))
                          ->text()
                          .contains(QStringLiteral("reading")),
                     qPrintable(console->find<VeltrinLabel>(QStringLiteral("review-status"))->text()));
    }

    // Selects these rows as Command-clicks do.
    void select(const QStringList &ids) const
    {
        // The first click has no modifier and so replaces whatever was selected before; each later
        // one adds its row. For three ids that is one plain click and two with the modifier, which
        // Qt reports as Control for the Command key on macOS.
        auto *t = table();
        for (int i = 0; i < ids.size(); ++i) {
            // Row keys carry the row id after "row-", so a row is found by who and what it is and
            // not by its position, which a sort or filter can change.
            auto *key = t->findChild<VeltrinTableKey *>(QStringLiteral("row-") + ids[i]);
            QVERIFY2(key, qPrintable(ids[i]));
            QTest::mouseClick(key->surface(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              key->rect().center());
        }
        // Checked only after the last click, since a later click could have undone the selection
        // of an earlier row.
        for (const auto &id : ids)
            QVERIFY2(t->isSelectedAt(indexOf(id)), qPrintable(id));
    }

    // The position is that of the table as shown now, so it must not be kept across a filter or a
    // decision. A row the filter hides gives -1, which keyboardAndNames uses to prove that a row
    // is gone.
    int indexOf(const QString &id) const
    {
        for (int i = 0; i < table()->rowCount(); ++i)
            if (table()->idAt(i) == id)
                return i;
        return -1;
    }

    // The column is found by its header text, so moving columns does not break the tests. When no
    // header matches, the returned text names the missing column and shows up in the failed
    // comparison.
    QString cell(const QString &id, const QString &column) const
    {
        auto *t = table();
        for (int c = 0; c < t->columnCount(); ++c)
            if (t->columnLabel(c) == column)
                return t->cellText(indexOf(id), c);
        return QStringLiteral("(no column %1)").arg(column);
    }

    // Marks the rows on the page only; sending is left to apply(). The reason field is written
    // even when the reason is empty, so text from an earlier call cannot carry over to these rows.
    // An empty expiry leaves the select as it stands.
    void decide(const QStringList &ids, const QString &button, const QString &reason,
                const QString &expiry = QString())
    {
        select(ids);
        console->find<VeltrinTextField>(QStringLiteral("review-reason"))->controller()->setText(reason);
        if (!expiry.isEmpty()) {
            auto *box = console->find<VeltrinSelect>(QStringLiteral("expiry-select"));
            QVERIFY(box);
            // The choice goes by the label's text, so an expiry such as "90 days" has to match an
            // entry of the select exactly.
            box->choose(int(box->labels().indexOf(expiry)));
        }
        console->press(button);
        // The banner exists while hidden, so its visibility is what tells whether the page turned
        // the decision down; its text becomes the failure message.
        auto *error = page()->findChild<VeltrinBanner *>(QStringLiteral("review-error"));
        QVERIFY2(!error->isVisible(), qPrintable(error->text()));
    }

    // Applies what was decided and waits for every answer.
    void apply()
    {
        // A second Apply starts while the earlier batch is still there and already finished.
        // Without this comparison the wait below would be met at once by the old batch. Before the
        // first Apply the value is null, and the same test then waits for a batch to exist.
        const auto before = page()->review().batch();
        console->press(QStringLiteral("review-apply"));
        QTRY_VERIFY(console->find(QStringLiteral("apply-confirm")));
        console->press(QStringLiteral("apply-confirm"));
        QTRY_VERIFY(page()->review().batch() != before && page()->review().batch()->finished());
    }

    // The enabled View ▸ Access Review item, or null.
    QAction *reviewMenuItem() const
    {
        // A disabled item counts as absent, since the tests ask whether the user could choose it.
        // A missing menu bar gives an empty list and so null, not a crash.
        auto *bar = console->window->findChild<QMenuBar *>(QStringLiteral("menu-bar"));
        for (QAction *menu : bar ? bar->actions() : QList<QAction *>())
            for (QAction *item : menu->menu()->actions())
                if (item->objectName() == QLatin1String("menu-review") && item->isEnabled())
                    return item;
        return nullptr;
    }

    // Saves the report as JSON Lines; its lines, or none when the receipt does not match the file.
    void saveJsonl(QList<QJsonObject> &lines)
    {
        // The lines go into a parameter because the QVERIFY family leaves a function with a plain
        // return, which only a void function allows.
        const QString path = dir.filePath(QStringLiteral("review.jsonl"));
        // The answer of the file dialog has to be in place before the save button is pressed,
        // because the harness's selector takes the place of a user choosing a path.
        console->fileSelector->choice = path;
        auto *format = console->find<VeltrinSelect>(QStringLiteral("review-format"));
        format->choose(int(format->labels().indexOf(QStringLiteral("JSON Lines"))));
        console->press(QStringLiteral("review-save"));
        // The receipt is waited for before the file is opened, so that reading starts only after
        // the page has reported the save.
        QTRY_VERIFY(console->find(QStringLiteral("receipt-done")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The receipt shows the SHA-256 of what is on disk.
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        auto *digest = console->find<QLabel>(QStringLiteral("receipt-sha256"));
        QVERIFY(digest);
        QCOMPARE(digest->text(), sha);
        // A newline after the last record leaves an empty piece at the end of the split, which is
        // skipped so that it is not counted as a record.
        for (const auto &line : bytes.split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        // Closing the receipt gives the page back to the test, which goes on using it.
        console->press(QStringLiteral("receipt-done"));
    }

private slots:
    // A review a test left open goes without its question, so that the next one starts
    // from the registry.
    void cleanup()
    {
        // Signed out, or never started, there is no workspace to navigate in and no review to
        // leave.
        if (!console || !console->signedIn())
            return;
        // These dialogs stand over the page after an apply or a save, and a test that failed
        // midway leaves them open. They go before the navigation so that they cannot cover the
        // discard question.
        for (auto *done : {"review-applied-done", "receipt-done"})
            if (console->find(QString::fromLatin1(done)))
                console->press(QString::fromLatin1(done));
        if (page()) {
            navigation().go(ui::Section::me);
            // A review with nothing open leaves without asking, so either the question or the
            // change of section ends the wait.
            QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")) ||
                        navigation().section() == ui::Section::me);
            if (console->find(QStringLiteral("discard-confirm")))
                console->press(QStringLiteral("discard-confirm"));
        }
        // Without a review this is the first navigation; after a discard it makes sure of the
        // target. Either way the next test begins outside the Apps section.
        navigation().go(ui::Section::me);
        QTRY_COMPARE(navigation().section(), ui::Section::me);
    }

    void cleanupTestCase()
    {
        // Same order as in start(): the console is gone before the server it talks to.
        console.reset();
        server.reset();
    }

    // Billing's holdings: a revocation, a Keep, an expiry set at once, a later expiry of
    // a privileged role that becomes a request (listed with its approvers), and a
    // revocation another console made first, refused in the server's words. The report
    // then says what the server holds.
    void applyAndRecord()
    {
        start();
        openReview(QStringLiteral("review-billing"));
        QStringList ids;
        for (int i = 0; i < table()->rowCount(); ++i)
            ids << table()->idAt(i);
        // Sorted so that the comparison does not depend on the order of the table. The ids join
        // user name and role, as in mia.horvat and invoice-clerk, and the counts checked further
        // down rest on exactly these six rows.
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("dana.fox-invoice-clerk"),
                                   QStringLiteral("julia.costa-billing-viewer"),
                                   QStringLiteral("karl.lund-credit-officer"),
                                   QStringLiteral("liam.obrien-payment-approver"),
                                   QStringLiteral("mara.lind-billing-viewer"),
                                   QStringLiteral("mia.horvat-invoice-clerk")}));
        // Nothing is sent before Apply.
        decide({QStringLiteral("mia.horvat-invoice-clerk"), QStringLiteral("dana.fox-invoice-clerk")},
               QStringLiteral("review-revoke"),
               QStringLiteral("Invoices move to the shared service centre."));
        decide({QStringLiteral("mara.lind-billing-viewer")}, QStringLiteral("review-keep"), QString());
        decide({QStringLiteral("julia.costa-billing-viewer")}, QStringLiteral("review-set-expiry"),
               QStringLiteral("Leaves at the end of the month."), QStringLiteral("7 days"));
        decide({QStringLiteral("liam.obrien-payment-approver")}, QStringLiteral("review-set-expiry"),
               QStringLiteral("The finance lead starts later than planned."), QStringLiteral("90 days"));
        QVERIFY(
            heldBy(QStringLiteral("mia.horvat"), QStringLiteral("billing"), QStringLiteral("invoice-clerk"))
                .active);
        QCOMPARE(cell(QStringLiteral("mia.horvat-invoice-clerk"), QStringLiteral("Decision")),
                 QStringLiteral("Revoke"));
        // The page keeps the decision and its outcome apart: the row already says Revoke while its
        // outcome says that nothing has happened yet.
        QCOMPARE(cell(QStringLiteral("mia.horvat-invoice-clerk"), QStringLiteral("Outcome")),
                 QStringLiteral("Not applied"));

        // A second console ends one of the grants first.
        auto other = otherClient(*server, QStringLiteral("mara.lind"));
        // A revocation is addressed by the grant's id, so the grant is read from the server first.
        const auto dana =
            heldBy(QStringLiteral("dana.fox"), QStringLiteral("billing"), QStringLiteral("invoice-clerk"));
        QVERIFY(dana.active);
        // Blocks until the server has ended the grant. It has to happen after the decision on Dana
        // and before Apply, so that the page sends a revocation that has already been overtaken.
        awaitSync(other->revokeGrant(text(dana.active->id()), QStringLiteral("Left the company.")));

        // The steps of apply() are written out here because the confirmation's text is checked
        // between the two presses.
        console->press(QStringLiteral("review-apply"));
        QTRY_VERIFY(console->find(QStringLiteral("apply-message")));
        const QString asked = console->find<VeltrinLabel>(QStringLiteral("apply-message"))->text();
        // Revoke covers Mia and Dana, expiry Julia and Liam, Keep Mara, and Karl is left
        // undecided: 2 + 2 + 1 + 1 makes the six rows. Dana still counts as a revocation, since
        // the confirmation counts decisions and not results.
        for (const auto *line : {"Revoke: 2", "Set expiry: 2", "Keep: 1", "Undecided: 1"})
            QVERIFY2(asked.contains(QLatin1String(line)), qPrintable(asked));
        console->press(QStringLiteral("apply-confirm"));
        QTRY_VERIFY(page()->review().batch() && page()->review().batch()->finished());
        QTRY_VERIFY(console->find(QStringLiteral("review-applied-done")));

        // The request, with who may approve it; the refusal in the server's words.
        const auto *liam = page()->review().row(QStringLiteral("liam.obrien-payment-approver"));
        QCOMPARE(liam->outcome, ui::ReviewOutcome::sentForApproval);
        QVERIFY(liam->request);
        // Kept as text because it is needed again below, in the names of the widgets and in the
        // comparison with the report and the list of pending requests.
        const QString requestId = text(liam->request->id());
        QVERIFY(console->find(QStringLiteral("review-request-") + requestId));
        // One of the two must be shown for the request: who can approve it, or that nobody can.
        // Which one depends on the directory, so the test accepts either.
        QVERIFY(console->find(QStringLiteral("who-approves-") + requestId) ||
                console->find(QStringLiteral("no-approver-") + requestId));
        const auto *refused = page()->review().row(QStringLiteral("dana.fox-invoice-clerk"));
        QCOMPARE(refused->outcome, ui::ReviewOutcome::refused);
        QVERIFY2(refused->outcomeText.contains(QStringLiteral("already ended")),
                 qPrintable(refused->outcomeText));
        // The list of failures names its entries by user name with the role in brackets, not by
        // the row id used in the table.
        QVERIFY(console->find(QStringLiteral("review-failed-dana.fox (invoice-clerk)")));
        QCOMPARE(cell(QStringLiteral("dana.fox-invoice-clerk"), QStringLiteral("Outcome")),
                 QStringLiteral("Refused: ") + refused->outcomeText);
        console->press(QStringLiteral("review-applied-done"));
        QTRY_VERIFY(!console->find(QStringLiteral("review-applied-done")));

        // The report, line by line, against the server.
        QList<QJsonObject> lines;
        saveJsonl(lines);
        // One line for the review itself and one for each of the six holdings, the undecided one
        // included.
        QCOMPARE(lines.size(), 7);
        const QJsonObject head = lines[0];
        QCOMPARE(head.value(QStringLiteral("record")).toString(), QStringLiteral("review"));
        QCOMPARE(head.value(QStringLiteral("app")).toString(), QStringLiteral("billing"));
        QCOMPARE(head.value(QStringLiteral("reviewer")).toString(), QStringLiteral("admin"));
        QCOMPARE(head.value(QStringLiteral("holdings")).toInt(), 6);
        // Only Mia's revocation went through, so this is 1 although two were decided. With Dana
        // refused, Liam sent for approval, Mara kept, Karl undecided and Julia's expiry set, each
        // of the six holdings has one outcome.
        QCOMPARE(head.value(QStringLiteral("revoked")).toInt(), 1);
        QCOMPARE(head.value(QStringLiteral("sentForApproval")).toInt(), 1);
        QCOMPARE(head.value(QStringLiteral("refused")).toInt(), 1);
        QCOMPARE(head.value(QStringLiteral("kept")).toInt(), 1);
        QCOMPARE(head.value(QStringLiteral("undecided")).toInt(), 1);
        // The two times are compared as text, which gives the order in time only as long as both
        // are written in the same sortable format.
        QVERIFY(head.value(QStringLiteral("started")).toString() <=
                head.value(QStringLiteral("ended")).toString());
        for (int i = 1; i < lines.size(); ++i) {
            const auto &line = lines[i];
            const QString who = line.value(QStringLiteral("userName")).toString();
            const QString role = line.value(QStringLiteral("role")).toString();
            const QString outcome = line.value(QStringLiteral("outcome")).toString();
            // Read from the server for each line, after the batch has finished, so the report is
            // compared with the state that resulted and not with what the page remembers.
            const auto held = heldBy(who, QStringLiteral("billing"), role);
            QCOMPARE(line.value(QStringLiteral("app")).toString(), QStringLiteral("billing"));
            if (outcome == QLatin1String("revoked") || outcome.startsWith(QLatin1String("refused"))) {
                // A refused row belongs here only because Dana's refusal came from a grant that
                // had already ended. A refusal for another reason, such as a frozen service, would
                // leave the grant active and need its own branch.
                QVERIFY2(!held.active, qPrintable(who));
            } else if (outcome.startsWith(QLatin1String("expiry set to "))) {
                QVERIFY(held.active);
                // Cutting the 14 characters of "expiry set to " leaves the time alone, which must
                // equal the server's expiry written in Qt's ISO form. A change to that format in
                // the report breaks this line.
                QCOMPARE(api::instant(held.active->expires_at())->toString(Qt::ISODate),
                         outcome.mid(QStringLiteral("expiry set to ").size()));
                QCOMPARE(text(held.active->reason()).isEmpty(), false);
            } else if (outcome.startsWith(QLatin1String("sent for approval"))) {
                QCOMPARE(outcome,
                         QStringLiteral("sent for approval (request ") + requestId + QLatin1Char(')'));
                QCOMPARE(line.value(QStringLiteral("request")).toString(), requestId);
                QVERIFY(held.active); // unchanged until a second person approves
                // The id in the report is looked up among the server's pending requests, so a
                // request that exists only on the page would fail.
                const auto pending =
                    awaitSync(api()->listApprovals({.states = {v1::APPROVAL_STATE_PENDING}}));
                bool listed = false;
                for (const auto &request : pending.requests())
                    listed |= text(request.id()) == requestId;
                QVERIFY(listed);
            } else {
                // Every outcome not handled above must be one of these two, so a new kind of
                // outcome fails here and asks for a branch of its own. Neither of them changes the
                // server, hence the grant is still active.
                QVERIFY2(outcome == QLatin1String("kept") || outcome == QLatin1String("undecided"),
                         qPrintable(outcome));
                QVERIFY2(held.active, qPrintable(who));
            }
            // Reviewer and time belong to the decision, not to a change on the server: Mara's Keep
            // has both, while Karl's undecided row must have neither.
            const bool decided =
                line.value(QStringLiteral("decision")).toString() != QLatin1String("undecided");
            QCOMPARE(line.value(QStringLiteral("reviewer")).toString(),
                     decided ? QStringLiteral("admin") : QString());
            QCOMPARE(line.value(QStringLiteral("time")).toString().isEmpty(), !decided);
        }
        // Applied and recorded: leaving asks nothing more than the undecided row.
        QVERIFY(page()->review().hasOpenWork());
    }

    // While the service is frozen a later expiry is refused in the server's words; a
    // revocation, which only takes access away, still goes through. The CSV report says so.
    void frozenRefusal()
    {
        start();
        // The freeze is answered before the review opens, so both decisions below meet a frozen
        // service. It comes from a second client, leaving the console under test to find out by
        // itself.
        awaitSync(
            otherClient(*server, QStringLiteral("mara.lind"))->freeze(QStringLiteral("Incident drill.")));
        openReview(QStringLiteral("review-activation"));
        decide({QStringLiteral("noah.jensen-activation-agent")}, QStringLiteral("review-set-expiry"),
               QStringLiteral("Trial extended."), QStringLiteral("90 days"));
        decide({QStringLiteral("rafael.silva-activation-viewer")}, QStringLiteral("review-revoke"),
               QStringLiteral("No longer needs it."));
        // One batch carries both decisions, which also shows that the refusal of one row does not
        // stop the other.
        apply();
        const auto *noah = page()->review().row(QStringLiteral("noah.jensen-activation-agent"));
        QCOMPARE(noah->outcome, ui::ReviewOutcome::refused);
        QVERIFY2(noah->outcomeText.contains(QStringLiteral("frozen")), qPrintable(noah->outcomeText));
        QCOMPARE(page()->review().row(QStringLiteral("rafael.silva-activation-viewer"))->outcome,
                 ui::ReviewOutcome::revoked);
        QTRY_VERIFY(console->find(QStringLiteral("review-applied-done")));
        console->press(QStringLiteral("review-applied-done"));

        const QString path = dir.filePath(QStringLiteral("frozen.csv"));
        console->fileSelector->choice = path;
        // Unlike saveJsonl(), no format is chosen first, so the report comes in the format the
        // page starts with.
        console->press(QStringLiteral("review-save"));
        QTRY_VERIFY(console->find(QStringLiteral("receipt-done")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(file.readAll());
        // The report opens with pairs of label and value, then has one blank line, then the column
        // headers and rows. Lines end in CR LF, so the blank line shows as two such pairs in a
        // row.
        QVERIFY(csv.startsWith(QStringLiteral("Access review,Review of every role in Activation desk\r\n")));
        QVERIFY(csv.contains(QStringLiteral("\r\n\r\nApp,Role,User name,Name,State,Last sign-in,Decision")));
        QVERIFY(csv.contains(QStringLiteral("Refused,1\r\n")));
        QVERIFY2(csv.contains(QStringLiteral("\r\nactivation,activation-agent,noah.jensen,")),
                 qPrintable(csv));
        // The expected text goes through csvField as well, so that it is quoted like a field of
        // the report should the server's words contain a comma or a quote.
        QVERIFY2(csv.contains(QString::fromUtf8(csvField(QStringLiteral("refused: ") + noah->outcomeText))),
                 qPrintable(csv));
        auto *summary = console->find<VeltrinLabel>(QStringLiteral("receipt-summary"));
        // The count is taken from the page's rows, not written as a number, so a change in the
        // number of holdings does not break the check.
        QCOMPARE(summary->text(),
                 QStringLiteral("%1 holdings written to %2.").arg(page()->review().rows().size()).arg(path));
        console->press(QStringLiteral("receipt-done"));
        // Leaves the server usable for a test that takes over this console instead of calling
        // start().
        server->admin({QStringLiteral("unfreeze")});
    }

    // Cancel while the changes are out: those sent are answered, the rest are not sent and
    // still hold on the server; Apply sends them later.
    void cancelMidway()
    {
        start();
        openReview(QStringLiteral("review-activation"));
        QStringList all;
        for (int i = 0; i < table()->rowCount(); ++i)
            all << table()->idAt(i);
        // The check after the cancel allows up to four revocations, so with four rows or fewer
        // there might be none left to cancel.
        QVERIFY(all.size() > 4);
        decide(all, QStringLiteral("review-revoke"), QStringLiteral("Desk closes."));
        // Set only once the review is read and the decisions are made, so that just the batch is
        // slowed. Without the delay the batch could finish before Cancel is pressed.
        server->admin({QStringLiteral("delay"), QStringLiteral("400")});
        console->press(QStringLiteral("review-apply"));
        QTRY_VERIFY(console->find(QStringLiteral("apply-confirm")));
        console->press(QStringLiteral("apply-confirm"));
        // A fresh console has no batch yet, so its mere existence shows that the sending has
        // begun; apply() cannot be used because it waits for the end.
        QTRY_VERIFY(page()->review().batch());
        QTRY_VERIFY(console->find(QStringLiteral("review-cancel"))->isVisible());
        console->press(QStringLiteral("review-cancel"));
        // Cancelling does not finish the batch at once: the changes already sent still have to be
        // answered, and their outcomes are only settled after that.
        QTRY_VERIFY(page()->review().batch()->finished());
        // Back to normal before the loop below, which asks the server once for each row, and
        // before the second Apply.
        server->admin({QStringLiteral("delay"), QStringLiteral("0")});
        int revoked = 0;
        int cancelled = 0;
        // Each row must have ended as revoked or cancelled, and the server must agree: no active
        // grant for the first, an active one for the second. Any other outcome fails the
        // comparison.
        for (const auto &row : page()->review().rows()) {
            const auto held = heldBy(text(row.holder.row->person().username()), QStringLiteral("activation"),
                                     text(row.holder.roleId));
            if (row.outcome == ui::ReviewOutcome::revoked) {
                ++revoked;
                QVERIFY(!held.active);
            } else {
                QCOMPARE(row.outcome, ui::ReviewOutcome::cancelled);
                ++cancelled;
                QVERIFY(held.active);
            }
        }
        // With seven rows, for example, at most four may be revoked and at least three must be
        // cancelled. As the loop admits only two outcomes, both halves express the same limit.
        QVERIFY2(revoked <= 4 && cancelled >= int(all.size()) - 4, qPrintable(QString::number(revoked)));
        QVERIFY(cancelled > 0);
        QTRY_VERIFY(console->find(QStringLiteral("review-applied-done")));
        console->press(QStringLiteral("review-applied-done"));
        // What was cancelled is still to apply, and goes with the next Apply.
        QCOMPARE(page()->review().counts().unapplied, cancelled);
        // The cancelled batch is still there and counts as finished, which is the case apply()
        // guards against by waiting for a different one.
        apply();
        // Revocations from both rounds are counted together, so the second Apply must have kept
        // the first round's outcomes while completing the rest.
        QCOMPARE(page()->review().counts().outcomes.value(ui::ReviewOutcome::revoked), int(all.size()));
    }

    // Leaving a review with open rows asks first, whichever way it is left; "Cancel" keeps
    // it, "Discard" lets the leaving go on.
    void discardQuestion_data()
    {
        // The text selects a branch in the leave step and in the checks after Discard; "another"
        // has no branch of its own name and is handled by the final else in both.
        QTest::addColumn<QString>("way");
        QTest::newRow("section switch") << QStringLiteral("section");
        QTest::newRow("sign out") << QStringLiteral("sign-out");
        QTest::newRow("close button") << QStringLiteral("close");
        QTest::newRow("another review") << QStringLiteral("another");
        QTest::newRow("window closed") << QStringLiteral("window");
        QTest::newRow("quit") << QStringLiteral("quit");
    }

    void discardQuestion()
    {
        QFETCH(QString, way);
        // No decision is applied in this test, so the server stays as it was and the rows can
        // share one console.
        if (!server || !console || !console->signedIn())
            start();
        openReview(QStringLiteral("review-status-board"));
        // Runs twice for each way, once answered with Cancel and once with Discard, so it must
        // work from the same starting point both times: the status-board review open and shown.
        auto leave = [&] {
            if (way == QLatin1String("section")) {
                navigation().go(ui::Section::people);
            } else if (way == QLatin1String("sign-out")) {
                auto *bar = console->window->findChild<QMenuBar *>(QStringLiteral("menu-bar"));
                for (QAction *menu : bar->actions())
                    for (QAction *item : menu->menu()->actions())
                        if (item->objectName() == QLatin1String("menu-sign-out"))
                            item->trigger();
            } else if (way == QLatin1String("close")) {
                console->press(QStringLiteral("review-close"));
            } else if (way == QLatin1String("window")) {
                // close() returns false when the window refuses the close event, which is what
                // must happen while the question is unanswered.
                QVERIFY(!console->window->close());
            } else if (way == QLatin1String("quit")) {
                // What Quit sends; the application stays when a window refuses to close.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            } else {
                // Going back to the registry keeps the review and asks nothing. The question comes
                // only when the button of a different review would replace it.
                console->press(QStringLiteral("review-back"));
                QTRY_VERIFY(console->find(QStringLiteral("review-billing")));
                console->press(QStringLiteral("review-billing"));
            }
        };
        leave();
        QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")));
        QVERIFY(console->find<VeltrinLabel>(QStringLiteral("discard-message"))
                    ->text()
                    .contains(QStringLiteral("undecided")));
        console->press(QStringLiteral("discard-cancel"));
        QTRY_VERIFY(!console->find(QStringLiteral("discard-confirm")));
        // After Cancel nothing may have moved: same section, still signed in, window shown, same
        // review. Checking all four in every row catches a way of leaving that takes effect before
        // it has its answer.
        QCOMPARE(navigation().section(), ui::Section::apps);
        QVERIFY(console->signedIn());
        QVERIFY(console->window->isVisible());
        QVERIFY(page() && page()->scope().appId == QLatin1String("status-board"));

        leave();
        QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")));
        console->press(QStringLiteral("discard-confirm"));
        QTRY_VERIFY(!console->find(QStringLiteral("discard-confirm")));
        if (way == QLatin1String("section")) {
            QTRY_COMPARE(navigation().section(), ui::Section::people);
        } else if (way == QLatin1String("sign-out")) {
            QTRY_VERIFY(!console->signedIn());
            // Signed in again because the navigation at the end of the test and the following rows
            // need a workspace.
            console->signIn(*server, QStringLiteral("admin"));
            QTRY_VERIFY(console->signedIn());
        } else if (way == QLatin1String("close")) {
            QTRY_VERIFY(!page());
            QTRY_VERIFY(console->find(QStringLiteral("registry")));
        } else if (way == QLatin1String("window") || way == QLatin1String("quit")) {
            QTRY_VERIFY(!console->window->isVisible());
            // The question closed as the window did: it is gone before the window shows again.
            QTRY_VERIFY(
                console->window->findChildren<QWidget *>(QStringLiteral("discard-confirm")).isEmpty());
            // Agreed once is not agreed for good: the next close asks again.
            console->window->show();
            // Shown again so that the window can be closed a second time, and activated so that it
            // can take the press on the new question.
            console->window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(console->window.get()));
            QVERIFY(!console->window->close());
            QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")));
            console->press(QStringLiteral("discard-cancel"));
            QTRY_VERIFY(!console->find(QStringLiteral("discard-confirm")));
            QVERIFY(console->window->isVisible());
        } else {
            QTRY_VERIFY(page() && page()->scope().appId == QLatin1String("billing"));
        }
        // Brings every way to the same end. After "window" and "quit" the review is open here too,
        // since the last question was cancelled, so the question is answered once more before the
        // section can change.
        navigation().go(ui::Section::me);
        if (page()) { // the billing review is still open
            QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")));
            console->press(QStringLiteral("discard-confirm"));
            QTRY_VERIFY(!console->find(QStringLiteral("discard-confirm")));
        }
        QTRY_COMPARE(navigation().section(), ui::Section::me);
    }

    // A review shows disabled and offboarded holders; when the matrix did not show them
    // before, they go again with the review, unless chosen while it was open.
    void inactiveGoesWithTheReview_data()
    {
        // The expected value follows from the first two: the setting stays on when it was on
        // before or was chosen meanwhile, and goes off only when both are false. The way the
        // review ends must make no difference.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("chosenMeanwhile");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("after");
        QTest::newRow("off, review closed") << false << false << QStringLiteral("close") << false;
        QTest::newRow("off, section left") << false << false << QStringLiteral("section") << false;
        QTest::newRow("on before") << true << false << QStringLiteral("close") << true;
        QTest::newRow("chosen on meanwhile") << false << true << QStringLiteral("close") << true;
    }

    void inactiveGoesWithTheReview()
    {
        QFETCH(bool, before);
        QFETCH(bool, chosenMeanwhile);
        QFETCH(QString, end);
        QFETCH(bool, after);
        if (!server || !console || !console->signedIn())
            start();
        // A question answered before may still be fading out, where it can't be pressed.
        QTRY_VERIFY(console->window->findChildren<VeltrinOverlay *>().isEmpty());
        navigation().go(ui::Section::apps);
        QTRY_VERIFY(screen() && apps().loaded() && !apps().loading());
        // The checkbox on the matrix tab of the screen shown now.
        auto checkbox = [&]() -> VeltrinCheckbox * {
            // The screen is looked up on each call, and the call switches it to the matrix tab,
            // where the checkbox is. Code that needs the registry afterwards has to switch back.
            if (!screen())
                return nullptr;
            screen()->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"))->choose(1);
            return console->find<VeltrinCheckbox>(QStringLiteral("matrix-inactive"));
        };
        // The console is shared between rows, so the setting may still be the one an earlier row
        // ended with. It is changed only when it differs, because a toggle would otherwise turn it
        // the wrong way.
        if (apps().includeInactive() != before) {
            checkbox()->toggle();
            QTRY_VERIFY(apps().includeInactive() == before && !apps().loading());
            // Back to the first tab, since openReview() looks for its button in the registry.
            screen()->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"))->choose(0);
        }
        openReview(QStringLiteral("review-status-board"));
        QVERIFY(apps().includeInactive());
        if (chosenMeanwhile) {
            console->press(QStringLiteral("review-back"));
            // The two toggles end at the value they started from. What they change is who set it:
            // it is now the user's own choice, so the end of the review must leave it on.
            checkbox()->toggle(); // off
            checkbox()->toggle(); // and on again, by choice
            QTRY_VERIFY(apps().includeInactive() && !apps().loading());
        }
        if (end == QLatin1String("close")) {
            if (!page()->isVisible())
                navigation().go(ui::Section::apps);
            // Reached through the page itself, because after "Back to Apps" the page may be
            // hidden.
            page()->findChild<VeltrinButton *>(QStringLiteral("review-close"))->click();
        } else {
            navigation().go(ui::Section::people);
        }
        // Whether the question appears is not what this test is about, so it waits up to two
        // seconds and goes on without it. The checks that follow show whether the leaving took
        // place.
        if (QTest::qWaitFor([&] { return console->find(QStringLiteral("discard-confirm")) != nullptr; },
                            2000))
            console->press(QStringLiteral("discard-confirm"));
        if (end == QLatin1String("close"))
            QTRY_VERIFY(!page());
        else
            QTRY_COMPARE(navigation().section(), ui::Section::people);
        QTRY_COMPARE(apps().includeInactive(), after);
        QTRY_VERIFY(!apps().loading());
        navigation().go(ui::Section::apps);
        QTRY_VERIFY(screen() && checkbox());
        // The store's setting was checked above; this makes sure that the box on the screen shows
        // the same value.
        QCOMPARE(checkbox()->props().value, after);
        // The matrix as read again follows the setting.
        const auto anyInactive = [&] {
            // Anyone whose state is not active counts, whether disabled or offboarded. Where the
            // setting stays on, the demo directory must have at least one such person for the
            // comparison to hold.
            return std::ranges::any_of(apps().rows(), [](const auto &row) {
                return row->person().state() != v1::PERSON_STATE_ACTIVE;
            });
        };
        QTRY_COMPARE(anyInactive(), after);
    }

    // "Back to Apps" keeps the review, which View ▸ Access Review brings back; without a
    // review the menu has no such item. A review with nothing open goes without a question.
    void viewMenuEntry()
    {
        if (!server || !console || !console->signedIn())
            start();
        navigation().go(ui::Section::apps);
        QTRY_VERIFY(screen());
        // Waited for, as the menu may follow the end of an earlier review with a delay.
        QTRY_VERIFY(!reviewMenuItem());
        openReview(QStringLiteral("review-status-board-board-viewer"));
        console->press(QStringLiteral("review-back"));
        QTRY_VERIFY(console->find(QStringLiteral("registry")));
        // The page still exists but is hidden, which is the difference between going back and
        // closing: after closing, page() is null.
        QVERIFY(!page()->isVisible());
        QTRY_VERIFY(reviewMenuItem());
        reviewMenuItem()->trigger();
        QTRY_VERIFY(page()->isVisible());
        QStringList all;
        for (int i = 0; i < table()->rowCount(); ++i)
            all << table()->idAt(i);
        // Keep is accepted without a reason, unlike a revocation. Deciding every row leaves none
        // undecided, which the check for open work after the apply depends on.
        decide(all, QStringLiteral("review-keep"), QString());
        apply();
        QVERIFY(!page()->review().hasOpenWork());
        QTRY_VERIFY(console->find(QStringLiteral("review-applied-done")));
        console->press(QStringLiteral("review-applied-done"));
        QTRY_VERIFY(!console->find(QStringLiteral("review-applied-done")));
        console->press(QStringLiteral("review-close"));
        QTRY_VERIFY(!page());
        // Checked after the page has gone, so that a question cannot still be holding it open.
        QVERIFY(!console->find(QStringLiteral("discard-confirm")));
        QTRY_VERIFY(!reviewMenuItem());
    }

    // Only the keys: the rows chosen with arrows and Shift, the reason typed, the decision
    // pressed with Space; each decision control has a name a screen reader reads, and the
    // page has nothing it could not announce.
    void keyboardAndNames()
    {
        start();
        openReview(QStringLiteral("review-activation-activation-agent"));
        auto *t = table();
        // Two rows are decided below, so a third is needed to leave something for the "Undecided"
        // filter and for the discard question at the end.
        QVERIFY(t->rowCount() >= 3);
        // QApplication::focusWidget() is null unless a window of the application is active, and
        // every key below is sent to the widget it returns.
        console->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(console->window.get()));
        t->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), t);
        // From a table without a selection, Down takes the first row and Shift with Down extends
        // to the second, which is why the ids at positions 0 and 1 are the chosen ones.
        QTest::keyClick(t, Qt::Key_Down);
        QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
        QTRY_COMPARE(console->find<VeltrinLabel>(QStringLiteral("review-selection"))->text().left(6),
                     QStringLiteral("2 rows"));
        const QStringList chosen{t->idAt(0), t->idAt(1)};
        // Presses Tab until the focus is on the named widget or inside it; the parents are
        // searched because a text field's focus sits on its inner editor. The limit of 40 steps
        // turns a control that cannot be reached into a failure instead of an endless round.
        auto tabTo = [&](const QString &name) {
            for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
                for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
                    if (w->objectName() == name)
                        return true;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return false;
        };
        QVERIFY(tabTo(QStringLiteral("review-reason")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Still on the Nordic desk."));
        QVERIFY(tabTo(QStringLiteral("review-keep")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        for (const auto &id : chosen) {
            const auto *row = page()->review().row(id);
            QCOMPARE(row->decision, ui::Decision::keep);
            QCOMPARE(row->reason, QStringLiteral("Still on the Nordic desk."));
        }
        // A revocation without a reason says so and puts the focus on the reason.
        console->find<VeltrinTextField>(QStringLiteral("review-reason"))->controller()->clear();
        QVERIFY(tabTo(QStringLiteral("review-revoke")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(console->find(QStringLiteral("review-error"))->isVisible());
        QCOMPARE(console->find<VeltrinBanner>(QStringLiteral("review-error"))->text(),
                 QStringLiteral("A reason is required."));
        QVERIFY(tabTo(QStringLiteral("review-reason")));
        // The revocation that was turned down must leave the earlier decision in place, not clear
        // it or replace it by half.
        QCOMPARE(page()->review().row(chosen[0])->decision, ui::Decision::keep);

        const QList<std::pair<QString, QString>> names{
            {QStringLiteral("review-keep"), QStringLiteral("Keep the selected rows")},
            {QStringLiteral("review-revoke"), QStringLiteral("Revoke the selected rows")},
            {QStringLiteral("review-set-expiry"), QStringLiteral("Set the expiry of the selected rows")},
            {QStringLiteral("review-undecide"), QStringLiteral("Clear the decision of the selected rows")},
            {QStringLiteral("review-reason"), QStringLiteral("Reason")},
            {QStringLiteral("expiry-select"), QStringLiteral("Expires")},
            {QStringLiteral("review-apply"), QStringLiteral("Apply decisions…")},
            {QStringLiteral("review-save"), QStringLiteral("Save review…")},
            {QStringLiteral("review-format"), QStringLiteral("Report format")},
            {QStringLiteral("review-show"), QStringLiteral("Show")},
        };
        for (const auto &[id, name] : names) {
            QWidget *control = console->find(id);
            QVERIFY2(control, qPrintable(id));
            // A text field is a wrapper; its inner editor takes the focus, so the name a screen
            // reader reads has to be on the editor.
            QWidget *named = control;
            if (auto *field = qobject_cast<VeltrinTextField *>(control))
                named = field->editor();
            QCOMPARE(accessibleName(named), name);
        }
        // An empty cell (no decision yet, no expiry) reads as a blank cell under its header.
        QStringList unannounced = walkAccessible(console->window.get()).unannounced;
        // Only entries that match this whole text are dropped, so a control of any other kind
        // without a name is still reported.
        unannounced.removeAll(QStringLiteral("(item) in quorvel::VeltrinTable role=0x1d name=\"\""));
        QVERIFY2(unannounced.isEmpty(), qPrintable(unannounced.join(QLatin1Char('\n'))));

        // The filter of flagged rows, chosen by typing in the select.
        auto *show = console->find<VeltrinSelect>(QStringLiteral("review-show"));
        show->choose(int(show->labels().indexOf(QStringLiteral("Undecided"))));
        // The two chosen rows were kept and so leave the list. The table is compared with the
        // page's own count, which works for any number of holders.
        QTRY_COMPARE(t->rowCount(), int(page()->review().counts().undecided));
        for (const auto &id : chosen)
            QCOMPARE(indexOf(id), -1);
        // The rows the filter hides are no longer selected: a decision never reaches them.
        QVERIFY(console->find<VeltrinLabel>(QStringLiteral("review-selection"))
                    ->text()
                    .startsWith(QStringLiteral("Select rows")));
        // This filter does not depend on the decision, so the two kept rows come back and every
        // row is shown.
        show->choose(int(show->labels().indexOf(QStringLiteral("Flagged"))));
        QTRY_COMPARE(t->rowCount(), int(page()->review().rows().size())); // nobody reviewed this year
        // The remaining rows are still undecided, so leaving must ask.
        navigation().go(ui::Section::me);
        QTRY_VERIFY(console->find(QStringLiteral("discard-confirm")));
        console->press(QStringLiteral("discard-confirm"));
        QTRY_COMPARE(navigation().section(), ui::Section::me);
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The .moc file is included after it because the Q_OBJECT class is defined in a source
// file, where its generated code needs to see the class.
QTEST_MAIN(ReviewPageTest)
#include "test_review_page.moc"
