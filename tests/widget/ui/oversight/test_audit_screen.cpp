// The audit screen on a scripted server: filters into the store, the selected entry in
// full with its change list, paging, and the export's receipt.
#include "ScreenHarness.h"

#include <QClipboard>

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinTable.h"
#include "state/AuditStore.h"
#include "tests/support/EventLoop.h"
#include "ui/audit/AuditScreen.h"
#include "ui/audit/DayBound.h"
#include "ui/audit/EntryDetail.h"
#include "ui/audit/RecordText.h"
#include "ui/common/Details.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

v1::AuditEntry entry(qint64 seq, const QString &action, const QString &target = {})
{
    v1::AuditEntry e;
    e.set_seq(seq);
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
    reply.set_next_page_token(next.toStdString());
    return reply;
}

v1::ListAuditRequest lastListRequest(const ScreenHarness &h)
{
    return h.api->calls("listAudit").last().request<v1::ListAuditRequest>();
}

void select(ScreenHarness &h, qint64 seq)
{
    auto *table = h.find<VeltrinTable>("audit-table");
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

v1::ExportAuditResponse infoMessage(qint64 count)
{
    v1::ExportAuditResponse m;
    auto *info = m.mutable_info();
    info->set_file_name("trail.csv");
    info->set_entry_count(count);
    info->set_first_seq(1);
    info->set_last_seq(count);
    info->set_sha256("abc123");
    return m;
}

v1::ExportAuditResponse chunk(const std::string &bytes)
{
    v1::ExportAuditResponse m;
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
        changed.set_before_json(R"({"state":"active","version":3,"note":"x"})");
        changed.set_after_json(R"({"state":"disabled","version":4,"reason":"left"})");
        changed.set_object_type("person");
        changed.set_object_id("p-7");
        h.api->answers.listAudit.always(page({entry(6, "sign-in"), changed}));
        h.show<ui::AuditScreen>();
        QVERIFY(h.find<VeltrinEmpty>("audit-no-selection"));

        select(h, 7);
        const auto shown = facts(h);
        QCOMPARE(shown.value("About"), QStringLiteral("ada"));
        QCOMPARE(shown.value("Object"), QStringLiteral("person p-7"));
        QCOMPARE(shown.value("Address"), QStringLiteral("-"));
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
        plain.set_after_json("[1,2]");
        h.api->answers.listAudit.always(page({plain}));
        h.show<ui::AuditScreen>();
        select(h, 3);
        QVERIFY(h.find("audit-detail"));
        QVERIFY(!h.find("audit-open"));
        QCOMPARE(facts(h).value("About"), QStringLiteral("-"));
        QVERIFY(h.find("audit-detail")->findChildren<ui::ChangeLine *>().isEmpty());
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
        apps.mutable_apps(0)->set_display_name("Status board");
        h.api->answers.listApps.always(apps);
        h.show<ui::AuditScreen>();
        select(h, 7);
        const int reads = h.api->count("listAudit");

        auto *app = h.find<VeltrinSelect>("audit-app");
        QCOMPARE(app->labels(), QStringList({"Any app", "Status board"}));
        app->choose(1);
        settle();
        QCOMPARE(h.api->count("listAudit"), reads); // chosen, not applied

        h.api->answers.listAudit.always(page({entry(6, "sign-in")}));
        h.type("audit-person", "  ada ");
        h.type("audit-until", " 2026-11-19 ");
        QTest::keyClick(h.find<VeltrinTextField>("audit-action")->editor(), Qt::Key_Return);
        settle();
        QCOMPARE(h.api->count("listAudit"), reads + 1);
        const auto sent = lastListRequest(h);
        QCOMPARE(sent.person(), "ada");
        QCOMPARE(sent.app_id(), "board");
        QVERIFY(!sent.has_since());
        QCOMPARE(sent.until().seconds(), ui::parseDay("2026-11-19", true)->toSecsSinceEpoch());
        QVERIFY(!h.find("audit-detail"));
        QVERIFY(h.find<VeltrinEmpty>("audit-no-selection"));
    }

    void invalidDayIsRefusedUntilCorrected()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        const int reads = h.api->count("listAudit");
        h.type("audit-since", "2026-3-05");
        h.click("audit-apply");
        QCOMPARE(h.find<VeltrinBanner>("audit-date-error")->text(), ui::dayFormatMessage);
        QCOMPARE(h.api->count("listAudit"), reads);

        h.type("audit-since", "2026-03-05");
        h.click("audit-apply");
        QVERIFY(!h.find("audit-date-error"));
        QCOMPARE(h.api->count("listAudit"), reads + 1);
        QCOMPARE(lastListRequest(h).since().seconds(), ui::parseDay("2026-03-05", false)->toSecsSinceEpoch());
    }

    void loadMoreOnlyWhileThereIsAnotherPage()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.api->answers.listAudit.reply(page({entry(9, "a"), entry(8, "b")}, "p2"));
        h.api->answers.listAudit.reply(page({entry(7, "c")}));
        h.show<ui::AuditScreen>();
        QCOMPARE(h.find<VeltrinTable>("audit-table")->rowCount(), 2);
        h.click("audit-more");
        QCOMPARE(lastListRequest(h).page_token(), "p2");
        QCOMPARE(h.find<VeltrinTable>("audit-table")->rowCount(), 3);
        QVERIFY(!h.find("audit-more"));
    }

    // The export streams with the filters just typed, is saved under the server's name, and
    // its receipt names what was saved; both buttons wait while it runs.
    void exportShowsTheReceipt()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        const int reads = h.api->count("listAudit");
        auto stream = h.api->exportStreams.prepare();
        h.type("audit-person", "ada");
        h.click("export-csv");
        QVERIFY(h.button("export-csv")->props().busy);
        QVERIFY(!h.button("export-jsonl")->isActive());
        QCOMPARE(h.api->exportStreams.handedOut().size(), size_t(1));

        stream->push(infoMessage(2));
        stream->push(chunk("seq,action\r\n"));
        stream->push(chunk("1,a\r\n2,b\r\n"));
        stream->finish();
        settle();
        QCOMPARE(h.files.savedBytes, QByteArray("seq,action\r\n1,a\r\n2,b\r\n"));
        QCOMPARE(h.files.savedName, QStringLiteral("trail.csv"));
        QCOMPARE(h.files.savedExtension, QStringLiteral("csv"));
        QCOMPARE(h.alert().first, QStringLiteral("Export saved"));
        QVERIFY(h.alert().second.contains(QStringLiteral("2 entries, #1 to #2.")));
        QVERIFY(h.button("export-csv")->isActive());
        QCOMPARE(h.api->count("listAudit"), reads); // an export does not reload the list
    }

    void exportCancelledOrFailed()
    {
        ScreenHarness h;
        h.signIn("auditor", {"identity-auditor"});
        h.show<ui::AuditScreen>();
        h.files.path.reset();
        auto cancelled = h.api->exportStreams.prepare();
        cancelled->push(infoMessage(1));
        cancelled->finish();
        h.click("export-jsonl");
        QCOMPARE(h.alert().first, QStringLiteral("Export not saved"));
        QVERIFY(h.alert().second.endsWith(
            QStringLiteral("You cancelled the save panel, so no file was written.")));
        QCOMPARE(h.files.savedExtension, QStringLiteral("jsonl"));
        h.click("dialog-ok");
        QTRY_VERIFY(h.alert().first.isEmpty());

        auto failing = h.api->exportStreams.prepare();
        failing->fail(api::ApiError(7, "Only readers may export the audit trail."));
        h.click("export-csv");
        QCOMPARE(h.alert(), std::make_pair(QStringLiteral("Not done"),
                                           QStringLiteral("Only readers may export the audit trail.")));
        QVERIFY(h.button("export-csv")->isActive());
    }
};

QTEST_MAIN(AuditScreenTest)
#include "test_audit_screen.moc"
