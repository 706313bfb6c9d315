// Pictures of the Apps section and its sheets, for console_screens.
#include "ConsoleHarness.h"

#include "kit/VeltrinLabel.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "ui/apps/AppsScreen.h"
#include "ui/apps/ExpirySheet.h"
#include "ui/common/Navigation.h"

#include <QDir>
#include <QTemporaryDir>

namespace quorvel::test {

namespace {

// Walks a signed-in console through the Apps section and saves a picture of its window at each
// stage. shootApps leads the tour and leaves the export to matrixExport; the small helpers press,
// choose and wait by widget name. Steps depend on the screen the previous one left behind, so
// their order matters. Results gather in ok through &=, which still runs its right-hand side after
// a failure, so one missed wait doesn't end the tour but does make the final result false.
bool snap(const ConsoleHarness &console, const QString &dir, const QString &name)
{
    QTest::qWait(400); // sheets slide in, spinners settle
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    // The folder must exist already, since save doesn't create it; a failed save is printed and
    // returned as false.
    const bool ok = console.window->grab().save(file);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << file << '\n';
    return ok;
}

// Takes the label exactly as the select shows it. A select that isn't visible and a label it
// doesn't hold both give index -1, so nothing is chosen and the result is false.
bool pick(const ConsoleHarness &console, const QString &select, const QString &label)
{
    auto *box = console.find<VeltrinSelect>(select);
    const int index = box ? int(box->labels().indexOf(label)) : -1;
    if (index < 0)
        return false;
    box->choose(index);
    return true;
}

// Chooses the person with this user name in a picker, as Return on a match does.
bool choosePerson(const ConsoleHarness &console, const QString &picker, const QString &username)
{
    auto *box = console.find<VeltrinPicker>(picker);
    if (!box)
        return false;
    for (int i = 0; i < int(box->matches().size()); ++i) {
        // Compares the key of the match, not the text shown for it, so the caller passes a user
        // name such as lucas.martin.
        if (box->match(i).key == username) {
            box->choose(i);
            return true;
        }
    }
    return false;
}

// Waits up to ten seconds for a widget to show, or to go when shown is false. ConsoleHarness::find
// skips hidden widgets, so one that is hidden but not deleted counts as gone.
bool waitFor(const ConsoleHarness &console, const QString &id, bool shown = true)
{
    return QTest::qWaitFor([&] { return (console.find(id) != nullptr) == shown; }, 10000);
}

// The grant sheet with one role of one application chosen.
bool grantSheet(const ConsoleHarness &console, const QString &app, const QString &role)
{
    console.press(QStringLiteral("apps-grant"));
    bool ok = waitFor(console, QStringLiteral("grant-save"));
    ok &= choosePerson(console, QStringLiteral("grant-person"), QStringLiteral("lucas.martin"));
    ok &= pick(console, QStringLiteral("grant-app"), app);
    ok &= pick(console, QStringLiteral("grant-rolepick"), role);
    return ok;
}

// Presses cancel, then waits for save to disappear as the sign that the sheet has closed. A sheet
// with a single button passes the same name for both.
bool closeSheet(const ConsoleHarness &console, const QString &cancel, const QString &save)
{
    console.press(cancel);
    return waitFor(console, save, false);
}

} // namespace

// The matrix export on a slow server while it reads, and its receipt.
bool matrixExport(ConsoleHarness &console, const DevServer &server, const QString &dir, const QString &look)
{
    // The export gets a selector of its own, so the path set on the harness's fileSelector for the
    // review report is left alone.
    auto selector = std::make_shared<FakeFileSelector>();
    console.plugins.registerFileSelector(selector);
    // Removed with its contents when the function returns, so the exported matrix is not kept
    // beside the pictures.
    QTemporaryDir files;
    selector->choice = files.filePath(QStringLiteral("access-matrix.csv"));
    // Has to be in force before the export starts, or the progress sheet could be gone before snap
    // has waited its 400 ms and taken the picture.
    server.admin({QStringLiteral("delay"), QStringLiteral("3000")});
    console.press(QStringLiteral("matrix-export"));
    bool ok = waitFor(console, QStringLiteral("matrix-export-progress"));
    ok &= snap(console, dir, QStringLiteral("apps-matrix-exporting-") + look);
    // Back to no delay once the progress picture is taken, so the rest of the export and the later
    // steps run at normal speed.
    server.admin({QStringLiteral("delay"), QStringLiteral("0")});
    ok &= QTest::qWaitFor([&] { return console.find(QStringLiteral("receipt-summary")) != nullptr; }, 10000);
    ok &= snap(console, dir, QStringLiteral("apps-matrix-export-receipt-") + look);
    console.press(QStringLiteral("receipt-done"));
    // Here && skips the wait for the receipt to close if an earlier step has failed.
    return ok && waitFor(console, QStringLiteral("receipt-summary"), false);
}

// The registry, the matrix whole and narrowed to one app, the grant sheet for a plain, a
// privileged and an operator-scoped role, the expiry sheet and the request sheet.
bool shootApps(const DevServer &server, const QString &dir, const QString &look)
{
    ConsoleHarness console(&server);
    console.launch();
    console.signIn(server, QStringLiteral("admin"));
    bool ok = QTest::qWaitFor([&] { return console.signedIn(); }, 10000);
    auto &navigation = console.root()->navigation();
    navigation.go(ui::Section::apps);
    ok &= waitFor(console, QStringLiteral("registry"));
    ok &= snap(console, dir, QStringLiteral("apps-registry-") + look);

    // Both holder lists, one for a single role and one for the whole app, open from the registry
    // and return to it, so each round starts from the same screen.
    for (const auto &[button, name] :
         {std::pair{QStringLiteral("holders-activation-activation-agent"),
                    QStringLiteral("apps-holders-role-")},
          std::pair{QStringLiteral("holders-activation"), QStringLiteral("apps-holders-app-")}}) {
        console.press(button);
        ok &= QTest::qWaitFor(
            [&] {
                // Looked up afresh on each poll, as the label may not exist yet. A text ending in
                // "holders" is taken to mean that the list has been read.
                auto *progress = console.find<VeltrinLabel>(QStringLiteral("holders-progress"));
                return progress && progress->text().endsWith(QStringLiteral("holders"));
            },
            10000);
        ok &= snap(console, dir, name + look);
        console.press(QStringLiteral("holders-back"));
        ok &= waitFor(console, QStringLiteral("registry"));
    }

    // A review of one app with its flags, a few rows decided, the question before it is
    // discarded, and the receipt of its saved report.
    ok &= waitFor(console, QStringLiteral("review-activation"));
    console.press(QStringLiteral("review-activation"));
    ok &= QTest::qWaitFor(
        [&] {
            // Ready means the status no longer says "reading" and the table has at least one row;
            // a review without rows runs into the ten-second limit and counts as a failure.
            auto *status = console.find<VeltrinLabel>(QStringLiteral("review-status"));
            auto *rows = console.find<VeltrinTable>(QStringLiteral("review-table"));
            return status && rows && rows->rowCount() > 0 &&
                   !status->text().contains(QStringLiteral("reading"));
        },
        10000);
    // Two rows are decided below, so asking for at least three leaves one undecided in the
    // picture.
    if (auto *rows = console.find<VeltrinTable>(QStringLiteral("review-table"));
        rows && rows->rowCount() > 2) {
        rows->selectIndex(0);
        console.type(QStringLiteral("review-reason"), QStringLiteral("Still works the Nordic desk."));
        console.press(QStringLiteral("review-keep"));
        rows->selectIndex(1);
        console.type(QStringLiteral("review-reason"), QStringLiteral("Moved to billing in November."));
        console.press(QStringLiteral("review-revoke"));
    } else {
        ok = false;
    }
    ok &= snap(console, dir, QStringLiteral("apps-review-") + look);
    ok &= pick(console, QStringLiteral("review-show"), QStringLiteral("Privileged"));
    ok &= snap(console, dir, QStringLiteral("apps-review-flagged-") + look);
    // Lifts the "Privileged" filter again before the report is saved.
    ok &= pick(console, QStringLiteral("review-show"), QStringLiteral("Every holding"));
    // Must be set before review-save is pressed: without a choice the fake panel cancels, and no
    // receipt would follow. This report stays in the picture folder.
    console.fileSelector->choice =
        QDir(dir).filePath(QStringLiteral("review-report-") + look + QStringLiteral(".csv"));
    console.press(QStringLiteral("review-save"));
    ok &= waitFor(console, QStringLiteral("receipt-done"));
    ok &= snap(console, dir, QStringLiteral("apps-review-receipt-") + look);
    ok &= closeSheet(console, QStringLiteral("receipt-done"), QStringLiteral("receipt-done"));
    console.press(QStringLiteral("review-close"));
    ok &= waitFor(console, QStringLiteral("discard-confirm"));
    ok &= snap(console, dir, QStringLiteral("apps-review-discard-") + look);
    // The button pressed here is the confirmation itself, so the review is discarded and the
    // registry comes back.
    ok &= closeSheet(console, QStringLiteral("discard-confirm"), QStringLiteral("discard-confirm"));
    ok &= waitFor(console, QStringLiteral("registry"));

    // Tabs count from 0, so 1 is the second tab, the matrix.
    console.find<VeltrinSegmented>(QStringLiteral("apps-tab"))->choose(1);
    ok &= waitFor(console, QStringLiteral("matrix-table"));
    ok &= snap(console, dir, QStringLiteral("apps-matrix-") + look);
    ok &= pick(console, QStringLiteral("matrix-app"), QStringLiteral("Activation desk"));
    ok &= snap(console, dir, QStringLiteral("apps-matrix-activation-") + look);
    ok &= matrixExport(console, server, dir, look);
    // The matrix is still narrowed to Activation desk from the step before the export, so the
    // search runs within that app.
    QTest::keyClicks(console.find<VeltrinSearchField>(QStringLiteral("matrix-search"))->editor(),
                     QStringLiteral("moretti"));
    ok &= snap(console, dir, QStringLiteral("apps-matrix-search-") + look);
    console.find<VeltrinSearchField>(QStringLiteral("matrix-search"))->controller()->clear();

    ok &= grantSheet(console, QStringLiteral("Activation desk"), QStringLiteral("Viewer"));
    ok &= snap(console, dir, QStringLiteral("apps-grant-plain-") + look);
    ok &= closeSheet(console, QStringLiteral("grant-cancel"), QStringLiteral("grant-save"));
    ok &= grantSheet(console, QStringLiteral("Activation desk"), QStringLiteral("Agent"));
    console.type(QStringLiteral("grant-operator"), QStringLiteral("op-nordic"));
    ok &= pick(console, QStringLiteral("expiry-select"), QStringLiteral("On a date"));
    // February 2027 ends on the 28th, so this date does not exist. The save below is expected to
    // show grant-error and leave the sheet open, to be pictured and then cancelled.
    console.type(QStringLiteral("expiry-date"), QStringLiteral("2027-02-30"));
    console.type(QStringLiteral("grant-reason"), QStringLiteral("Covers the Nordic night shift."));
    console.press(QStringLiteral("grant-save"));
    ok &= waitFor(console, QStringLiteral("grant-error"));
    ok &= snap(console, dir, QStringLiteral("apps-grant-operator-") + look);
    ok &= closeSheet(console, QStringLiteral("grant-cancel"), QStringLiteral("grant-save"));
    // The label includes "(privileged)" because pick compares the whole text.
    ok &= grantSheet(console, QStringLiteral("Status board"), QStringLiteral("Publisher (privileged)"));
    console.type(QStringLiteral("grant-reason"), QStringLiteral("Incident lead this week."));
    ok &= snap(console, dir, QStringLiteral("apps-grant-privileged-") + look);
    // Unlike the two grants before it, this one is meant to go through, and it ends in the request
    // sheet.
    console.press(QStringLiteral("grant-save"));
    ok &= waitFor(console, QStringLiteral("request-done"));
    ok &= snap(console, dir, QStringLiteral("apps-request-") + look);
    ok &= closeSheet(console, QStringLiteral("request-done"), QStringLiteral("request-done"));

    // Read straight from the API, because the expiry sheet is opened with a real grant. The
    // server's data must give this person at least one, otherwise the picture is skipped and the
    // result is false.
    const auto person =
        awaitSync(console.controller().workspace()->api()->getPerson(QStringLiteral("anna.schmidt")));
    if (person.grants_size() > 0) {
        // Opened by a direct call on the person's first grant instead of through a button on the
        // screen.
        ui::showExpirySheet(console.find<ui::AppsScreen>(QString()), console.root()->context(),
                            person.grants(0));
        ok &= waitFor(console, QStringLiteral("expiry-save"));
        ok &= snap(console, dir, QStringLiteral("apps-expiry-") + look);
        ok &= closeSheet(console, QStringLiteral("expiry-cancel"), QStringLiteral("expiry-save"));
    } else {
        ok = false;
    }
    navigation.go(ui::Section::me);
    return ok;
}

} // namespace quorvel::test
