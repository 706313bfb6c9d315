// The audit screen on a scripted server: filters into the store, the selected entry in
// full with its change list, paging, and the export's receipt.
#include "ScreenHarness.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "state/AuditStore.h"
#include "tests/support/EventLoop.h"
#include "ui/audit/AuditScreen.h"
#include "ui/audit/DayBound.h"
#include "ui/audit/EntryDetail.h"
#include "ui/audit/RecordText.h"

#include "ui/common/Details.h"
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks the audit screen through a scripted list and scripted export streams. Entries are wrapped
// by page and served to the table; select picks one by its sequence number, and facts reads the
// detail pane that opens for it. Filter tests compare the last list request with what was typed.
// Export tests prepare a stream before the click, push chunks and a closing info message through
// it, and then look at the receipt and at what the fake file service saved. Overlays opened on the
// way are closed or given a turn of the event loop.
v1::AuditEntry entry(qint64 seq, const QString &action, const QString &target = {})
{
    v1::AuditEntry e;
    e.set_seq(seq);
    // The time follows the sequence number, so entry 7 is one second later than entry 6.
    e.mutable_time()->set_seconds(1'780'000'000 + seq);
    e.set_actor("admin");
    e.set_action(action.toStdString());
    e.set_target_username(target.toStdString());
    return e;
}

v1::ListAuditResponse page(const QList<v1::AuditEntry> &entries, const QString &next = {})
{
    v1::ListAuditResponse reply;
    for (const auto &e : entries)
        *reply.add_entries() = e;
    // The token is what makes the screen offer another page; without one the list ends here.
    reply.set_next_page_token(next.toStdString());
    return reply;
}

v1::ListAuditRequest lastListRequest(const ScreenHarness &h)
{
    // Needs at least one list request to have been recorded, which showing the screen sees to.
    return h.api->calls("listAudit").last().request<v1::ListAuditRequest>();
}

void select(ScreenHarness &h, qint64 seq)
{
    auto *table = h.find<VeltrinTable>("audit-table");
    // Rows are matched by the sequence number as text, not by position, so the order of the table
    // does not matter. If no row has it, the selection stays as it was.
    for (int i = 0; i < table->rowCount(); ++i)
        if (table->idAt(i) == QString::number(seq))
            table->selectIndex(i);
    settle();
}

// The rows of the detail pane, label to value.
QMap<QString, QString> facts(const ScreenHarness &h)
{
    QMap<QString, QString> shown;
    for (auto *row : h.find("audit-detail")->findChildren<ui::FactRow *>())
        shown.insert(row->findChild<VeltrinLabel *>()->text(),
                     static_cast<VeltrinSelectableText *>(row->field())->text());
    return shown;
}

// The trail the export tests stream, and the info that ends it, with its SHA-256 or another.
const std::string trail = "seq,action\r\n1,a\r\n2,b\r\n";

v1::ExportAuditResponse infoMessage(qint64 count, const std::string &sha256 = {})
{
    v1::ExportAuditResponse m;
    auto *info = m.mutable_info();
    info->set_file_name("trail.csv");
    info->set_entry_count(count);
    info->set_first_seq(1);
    // Entries are numbered from 1, so the count is also the last number: a count of 2 gives the
    // receipt "#1 to #2".
    info->set_last_seq(count);
    // With no digest given it is computed from the whole trail, so it matches a saved file only if
    // every byte was streamed; a test of a mismatch passes its own.
    info->set_sha256(sha256.empty() ? QCryptographicHash::hash(QByteArray::fromStdString(trail),
                                                               QCryptographicHash::Sha256)
                                          .toHex()
                                          .toStdString()
                                    : sha256);
    return m;
}

v1::ExportAuditResponse chunk(const std::string &bytes)
{
    v1::ExportAuditResponse m;
    // Bytes of the file may be cut at any point; the tests choose where.
    m.set_chunk(bytes);
    return m;
}

} // namespace

class AuditScreenTest : public QObject {
    Q_OBJECT

private slots:
    // An overlay still open when its window goes ends its wait on a later turn of the
    // event loop: let that turn come, so that no test leaves a coroutine suspended.
    void cleanup() { quorvel::test::settle(); }
    void selectedEntryShowsFactsAndWhatChanged()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        auto changed = entry(7, "person.disable", "ada");
        // Together the two records cover the kinds of change: state and version differ, note is in
        // the first alone, and reason is in the second alone.
        changed.set_before_json(R"({"state":"active","version":3,"note":"x"})");
        changed.set_after_json(R"({"state":"disabled","version":4,"reason":"left"})");
        changed.set_object_type("person");
        changed.set_object_id("p-7");
        h.api->answers.listAudit.always(page({entry(6, "sign-in"), changed}));
        h.show<ui::AuditScreen>();
        // Loading the list selects nothing by itself, so the pane starts out empty.
        QVERIFY(h.find<VeltrinEmpty>("audit-no-selection"));

        select(h, 7);
        const auto shown = facts(h);
        QCOMPARE(shown.value("About"), QStringLiteral("ada"));
        QCOMPARE(shown.value("Object"), QStringLiteral("person p-7"));
        // The entry has no address, and a missing fact is shown as a dash, not left out.
        QCOMPARE(shown.value("Address"), QStringLiteral("-"));
        // The record appears exactly as it was received, not formatted anew, since it may serve as
        // evidence.
        QCOMPARE(h.find<ui::RecordText>("audit-before")->text(),
                 QString::fromStdString(changed.before_json()));
        auto *before = h.find<ui::RecordText>("audit-before");
        QCOMPARE(before->font().pixelSize(), 11);
        // The record is copied as it is, from the keyboard.
        QTest::keyClick(before, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(before, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(changed.before_json()));
        // One line per field, read as one sentence each.
        QCOMPARE(h.label("change-state"), QStringLiteral(R"(state changed from "active" to "disabled".)"));
        QCOMPARE(h.label("change-note"), QStringLiteral(R"(note removed, was "x".)"));
        QCOMPARE(h.label("change-reason"), QStringLiteral(R"(reason added: "left".)"));
        QCOMPARE(h.label("change-version"), QStringLiteral("version changed from 3 to 4."));

        h.click("audit-open");
        QCOMPARE(h.navigation.section(), ui::Section::people);
        QCOMPARE(h.navigation.person(), std::optional<QString>("ada"));
    }

    void entryWithoutTargetOrObjectsShowsRawRecordsOnly()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        auto plain = entry(3, "system.freeze");
        // An array has no fields to compare, so the change list stays empty and the record is
        // shown just as it came.
        plain.set_after_json("[1,2]");
        h.api->answers.listAudit.always(page({plain}));
        h.show<ui::AuditScreen>();
        select(h, 3);
        QVERIFY(h.find("audit-detail"));
        // With no person to go to, the button is left out altogether.
        QVERIFY(!h.find("audit-open"));
        QCOMPARE(facts(h).value("About"), QStringLiteral("-"));
        QVERIFY(h.find("audit-detail")->findChildren<ui::ChangeLine *>().isEmpty());
        // This entry has no earlier record, which is said in words so that the box does not look
        // unloaded.
        QCOMPARE(h.find<ui::RecordText>("audit-before")->text(), QStringLiteral("(none)"));
        QCOMPARE(h.find<ui::RecordText>("audit-after")->text(), QStringLiteral("[1,2]"));
    }

    // Return in a field applies every filter, the chosen app among them; a filter that
    // leaves the selected entry out empties the detail pane.
    void applyTakesTheFilterBarIntoTheStore()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.api->answers.listAudit.always(page({entry(6, "sign-in"), entry(7, "person.disable", "ada")}));
        v1::ListAppsResponse apps;
        apps.add_apps()->set_id("board");
        // The app is chosen by its display name, while the request further down carries its id,
        // "board".
        apps.mutable_apps(0)->set_display_name("Status board");
        h.api->answers.listApps.always(apps);
        h.show<ui::AuditScreen>();
        select(h, 7);
        // Taken after the selection, so that the reads counted from here come from the filters
        // alone.
        const int reads = h.api->count("listAudit");

        auto *app = h.find<VeltrinSelect>("audit-app");
        QCOMPARE(app->labels(), QStringList({"Any app", "Status board"}));
        app->choose(1);
        settle();
        QCOMPARE(h.api->count("listAudit"), reads); // chosen, not applied

        // The next answer leaves out entry 7, the selected one, as a filtered list from the server
        // would.
        h.api->answers.listAudit.always(page({entry(6, "sign-in")}));
        h.type("audit-person", "  ada ");
        h.type("audit-until", " 2026-11-19 ");
        // The key goes to the action field, which is empty, yet the person, the day and the app
        // are applied along with it.
        QTest::keyClick(h.find<VeltrinTextField>("audit-action")->editor(), Qt::Key_Return);
        settle();
        // One read for all the filters together, not one for each field.
        QCOMPARE(h.api->count("listAudit"), reads + 1);
        const auto sent = lastListRequest(h);
        // The spaces typed around the name were removed before sending.
        QCOMPARE(sent.person(), "ada");
        QCOMPARE(sent.app_id(), "board");
        // A day left empty is not sent at all, so the list has no lower bound.
        QVERIFY(!sent.has_since());
        // The flag is true for the upper bound and false for the lower one; the expected value
        // comes from the same function as the screen's, so the test does not depend on the time
        // zone.
        QCOMPARE(sent.until().seconds(), ui::parseDay("2026-11-19", true)->toSecsSinceEpoch());
        QVERIFY(!h.find("audit-detail"));
        QVERIFY(h.find<VeltrinEmpty>("audit-no-selection"));
    }

    // Back in the section, the bar shows the filters the list is filtered by, and an export
    // sends what it shows.
    void filterBarShowsTheFiltersOnReturn()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        v1::ListAppsResponse apps;
        apps.add_apps()->set_id("board");
        apps.mutable_apps(0)->set_display_name("Status board");
        h.api->answers.listApps.always(apps);
        h.show<ui::AuditScreen>();
        h.type("audit-person", "ada");
        h.type("audit-action", "person.disable");
        h.type("audit-since", "2026-11-02");
        h.type("audit-until", "2026-11-19");
        h.find<VeltrinSelect>("audit-app")->choose(1);
        h.click("audit-apply");
        // The filters were applied before this, so they are in the store; the fields of the old
        // screen go with it.
        delete h.screen;
        h.show<ui::AuditScreen>();

        const auto field = [&](const char *id) { return h.find<VeltrinTextField>(id)->controller()->text(); };
        QCOMPARE(field("audit-person"), QStringLiteral("ada"));
        QCOMPARE(field("audit-action"), QStringLiteral("person.disable"));
        QCOMPARE(field("audit-since"), QStringLiteral("2026-11-02"));
        QCOMPARE(field("audit-until"), QStringLiteral("2026-11-19"));
        // The list of apps is loaded again for the new screen, and the stored id has to be turned
        // back into its name.
        QCOMPARE(h.find<VeltrinSelect>("audit-app")->shownText(), QStringLiteral("Status board"));
        // The bar and the request are compared with the same values, so the list cannot be
        // filtered by something the bar does not show.
        const auto sent = lastListRequest(h);
        QCOMPARE(sent.person(), "ada");
        QCOMPARE(sent.app_id(), "board");
        QCOMPARE(sent.until().seconds(), ui::parseDay("2026-11-19", true)->toSecsSinceEpoch());
    }

    void invalidDayIsRefusedUntilCorrected()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        const int reads = h.api->count("listAudit");
        // The month has one digit where the format wants two.
        h.type("audit-since", "2026-3-05");
        h.click("audit-apply");
        QCOMPARE(h.find<VeltrinBanner>("audit-date-error")->text(), ui::dayFormatMessage);
        // A day that cannot be read stops the whole application of the filters, so the old list
        // stays as it is.
        QCOMPARE(h.api->count("listAudit"), reads);

        h.type("audit-since", "2026-03-05");
        h.click("audit-apply");
        // The message goes away with the next successful apply, which then sends its single read.
        QVERIFY(!h.find("audit-date-error"));
        QCOMPARE(h.api->count("listAudit"), reads + 1);
        QCOMPARE(lastListRequest(h).since().seconds(), ui::parseDay("2026-03-05", false)->toSecsSinceEpoch());
    }

    void loadMoreOnlyWhileThereIsAnotherPage()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        // The two answers are used up in order: the first page has two rows and the token "p2",
        // the second has one row and no token.
        h.api->answers.listAudit.reply(page({entry(9, "a"), entry(8, "b")}, "p2"));
        h.api->answers.listAudit.reply(page({entry(7, "c")}));
        h.show<ui::AuditScreen>();
        QCOMPARE(h.find<VeltrinTable>("audit-table")->rowCount(), 2);
        h.click("audit-more");
        QCOMPARE(lastListRequest(h).page_token(), "p2");
        // The new row is added to those already there, 2 + 1, instead of replacing them.
        QCOMPARE(h.find<VeltrinTable>("audit-table")->rowCount(), 3);
        // The last page carried no token, so there is nothing more to offer.
        QVERIFY(!h.find("audit-more"));
    }

    // The file is chosen first; then the trail streams with the filters just typed, showing
    // how far it has come, and the receipt names the file and the SHA-256, which matches
    // what was written. Both buttons wait while it runs.
    void exportShowsProgressThenTheReceipt()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        const int reads = h.api->count("listAudit");
        // The stream has to be ready before the click, because the export asks for it as soon as a
        // file has been chosen.
        auto stream = h.api->exportStreams.prepare();
        // Typed but not applied: the export reads the fields themselves, as the request below
        // shows, while the list is left alone.
        h.type("audit-person", "ada");
        h.click("export-csv");
        QCOMPARE(h.files.savedName, QStringLiteral("identity-audit.csv"));
        QCOMPARE(h.files.savedExtension, QStringLiteral("csv"));
        QCOMPARE(h.api->exportStreams.handedOut().size(), size_t(1));
        QCOMPARE(h.api->calls("exportAudit").value(0).request<v1::ExportAuditRequest>().person(), "ada");
        QVERIFY(h.button("export-csv")->props().busy);
        // One export runs at a time, so the button for the other format is blocked too.
        QVERIFY(!h.button("export-jsonl")->isActive());

        // The header line takes 12 bytes and the first row 5, so these 17 bytes end after one
        // entry. The header is not counted as one.
        stream->push(chunk(trail.substr(0, 17)));
        settle();
        QCOMPARE(h.label("audit-export-progress"), QStringLiteral("Exporting: 1 entries, 17 bytes so far."));
        QVERIFY(h.button("audit-export-cancel")->isActive());
        stream->push(chunk(trail.substr(17)));
        // The info comes after the last bytes, so the digest can be compared with all that was
        // received.
        stream->push(infoMessage(2));
        stream->finish();
        settle();
        // The two parts are joined without loss, although they arrived separately.
        QCOMPARE(h.files.savedBytes, QByteArray::fromStdString(trail));
        QVERIFY(!h.find("audit-export-progress"));
        auto *sheet = h.find<VeltrinSheet>(QString());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Export saved"));
        // The count and the numbers come from the info message, and the path from the file
        // service.
        QCOMPARE(h.label("receipt-summary"), QStringLiteral("2 entries, #1 to #2, saved as /saved/file."));
        const QString sha = QString::fromStdString(infoMessage(2).info().sha256());
        QCOMPARE(h.find<VeltrinSelectableText>("receipt-sha256")->text(), sha);
        QVERIFY(h.find<VeltrinSelectableText>("receipt-sha256")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
        // A second digest is shown only when it differs from the server's, so a match leaves this
        // one out.
        QVERIFY(!h.find("receipt-file-sha256"));
        h.click("receipt-sha256-copy");
        QCOMPARE(QGuiApplication::clipboard()->text(), sha);
        h.click("receipt-done");
        // Both the busy state and the block on the buttons end with the export.
        QVERIFY(h.button("export-csv")->isActive());
        QCOMPARE(h.api->count("listAudit"), reads); // an export does not reload the list
    }

    // A file whose SHA-256 is not the server's is kept, and the receipt says it is not the
    // export the server made, with both digests.
    void exportThatDoesNotMatchSaysSo()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        auto stream = h.api->exportStreams.prepare();
        h.click("export-csv");
        stream->push(chunk(trail));
        // It has the length of a SHA-256 in hex but is not the digest of the trail, so the
        // comparison must fail.
        stream->push(infoMessage(2, std::string(64, 'f')));
        stream->finish();
        settle();
        // The file is written in spite of the mismatch, and the receipt carries the warning.
        QCOMPARE(h.files.saves, 1);
        QCOMPARE(h.find<VeltrinSheet>(QString())->title(), QStringLiteral("Export does not match"));
        QCOMPARE(h.find<VeltrinBanner>("receipt-verdict")->props().tone, VeltrinTone::danger);
        // The digest of what was really written stands beside the server's, so the two can be
        // compared by eye.
        QCOMPARE(h.find<VeltrinSelectableText>("receipt-file-sha256")->text(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(QByteArray::fromStdString(trail), QCryptographicHash::Sha256)
                         .toHex()));
        // Closing the receipt ends its wait before the harness is torn down.
        h.click("receipt-done");
    }

    void exportStoppedWritesNothing_data()
    {
        QTest::addColumn<bool>("leave"); // the section, rather than pressing Cancel
        QTest::newRow("cancel") << false;
        QTest::newRow("leaving the section") << true;
    }

    // Stopped while it streams, by Cancel or by leaving the section, the export ends at the
    // next part of the stream: no file is written and nothing appears afterwards.
    void exportStoppedWritesNothing()
    {
        QFETCH(bool, leave);
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        auto stream = h.api->exportStreams.prepare();
        h.click("export-csv");
        stream->push(chunk(trail.substr(0, 17)));
        // Lets the first part be taken in, so that the stop comes in the middle of the stream.
        settle();
        if (leave) {
            delete h.screen;
            // The harness deletes this pointer at the end, and no new screen takes its place here.
            h.screen = nullptr;
        } else {
            h.click("audit-export-cancel");
            // The export does not stop at once: it is waiting for the next part and notices the
            // request when that arrives.
            QCOMPARE(h.label("audit-export-progress"), QStringLiteral("Cancelling the export…"));
        }
        // The rest is sent as if the server knew nothing of the stop. This gives a complete,
        // matching export every chance to be saved by mistake.
        stream->push(chunk(trail.substr(17)));
        stream->push(infoMessage(2));
        stream->finish();
        settle();
        QCOMPARE(h.files.saves, 0);
        QVERIFY(!h.find<VeltrinSheet>(QString()));
        // Stopping is the user's own choice, so it is not reported as a failure either.
        QVERIFY(h.alert().first.isEmpty());
        // After leaving the section there is no screen left whose buttons could be checked.
        if (!leave) {
            QVERIFY(!h.find("audit-export-progress"));
            QVERIFY(h.button("export-csv")->isActive());
        }
    }

    // Cancelling the save panel asks the server for nothing; a failed stream says why.
    void exportCancelledOrFailed()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        // An empty path stands for a save panel that was closed without choosing a file.
        h.files.path.reset();
        h.click("export-jsonl");
        QCOMPARE(h.files.savedExtension, QStringLiteral("jsonl"));
        QCOMPARE(h.api->count("exportAudit"), 0);
        QVERIFY(h.alert().first.isEmpty());
        QVERIFY(!h.find<VeltrinSheet>(QString()));
        // Backing out leaves the button ready, not busy.
        QVERIFY(h.button("export-jsonl")->isActive());

        // The same harness goes on to the second case, so the panel needs a path again.
        h.files.path = QStringLiteral("/saved/file");
        auto failing = h.api->exportStreams.prepare();
        // The stream fails before any part of the file has come, and the server's own words reach
        // the alert.
        failing->fail(api::ApiError(7, "Only readers may export the audit trail."));
        h.click("export-csv");
        QCOMPARE(h.alert(), std::make_pair(QStringLiteral("Not done"),
                                           QStringLiteral("Only readers may export the audit trail.")));
        // Still zero after both attempts: a failed stream leaves no partial file.
        QCOMPARE(h.files.saves, 0);
        QVERIFY(h.button("export-csv")->isActive());
    }
};

QTEST_MAIN(AuditScreenTest)
#include "test_audit_screen.moc"
