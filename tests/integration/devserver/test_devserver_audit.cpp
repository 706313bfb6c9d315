// The audit trail: newest-first pages with filters, and exports whose bytes
// hash to what the server reports and parse as CSV or JSON Lines.
#include "IdentityClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using quorvel::test::DevServer;

namespace {

using EntryCheck = std::function<bool(const v1::AuditEntry &)>;

// An export stream gathered into one value. Each piece is either the receipt or a chunk of the
// file; infos counts the receipts so that a test can insist on exactly one, and chunkSizes keeps
// the boundaries that are lost once the bytes are joined.
struct Export {
    grpc::Status status;
    QByteArray bytes;
    std::vector<int> chunkSizes;
    v1::ExportAuditInfo info;
    int infos = 0;
};

// A server stream does not fit IdentityClient::call(), which is for unary methods, so this builds
// the context itself and borrows only prepare(). The 60 seconds cover the whole export.
Export exportAudit(const IdentityClient &client, v1::ExportAuditRequest request)
{
    grpc::ClientContext context;
    client.prepare(context, std::chrono::seconds(60));
    Export out;
    auto reader = client.audit->ExportAudit(&context, request);
    v1::ExportAuditResponse piece;
    while (reader->Read(&piece)) {
        if (piece.has_info()) {
            out.info = piece.info();
            ++out.infos;
        } else {
            // Chunks are joined in the order they arrive and not decoded here, since a boundary
            // may fall inside a record or a multi-byte character.
            out.bytes += QByteArray::fromStdString(piece.chunk());
            out.chunkSizes.push_back(static_cast<int>(piece.chunk().size()));
        }
    }
    // Finish() may follow only after Read() has returned false. A refused export shows up here, as
    // a stream without pieces and an error status, not when the call is opened.
    out.status = reader->Finish();
    return out;
}

// SHA-256 of the bytes as sha256sum sees them in a file.
QString sha256sum(const QByteArray &bytes)
{
    // The directory and the file in it are removed on return, so the tool has to be done by then;
    // hence the wait below.
    QTemporaryDir dir;
    QFile file(dir.filePath("export"));
    // An empty result on failure cannot equal a reported hash, so the comparison in the test
    // fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // Closing flushes QFile's buffer. Without it the tool could hash a file that is still
    // incomplete.
    file.close();
    QProcess tool;
    tool.start("sha256sum", {file.fileName()});
    tool.waitForFinished(10000);
    // The tool prints the hash, then spaces, then the file name; the part before the first space
    // is the hash.
    return QString::fromUtf8(tool.readAllStandardOutput()).section(' ', 0, 0);
}

// RFC 4180: fields separated by commas, records by CRLF, quoted fields may
// hold commas, line breaks and doubled quotes. Empty when malformed.
std::vector<QStringList> parseCsv(const QString &text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    // quoted is true between the quotes of a field. wasQuoted stays true from the opening quote to
    // the end of the field, so that no second quoted part can begin in it.
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one character. For "a""b" the parser adds
            // a, then one quote while skipping its twin, then b, and the last quote closes the
            // field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote may open a field only at its very start, so ab"c" is malformed.
            if (!field.isEmpty() || wasQuoted)
                return {};
            quoted = wasQuoted = true;
        } else if (c == ',') {
            // The field is added even when empty, so a,,b gives three fields and the columns keep
            // their positions.
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CRLF ends both the field and the record; the extra step of i passes over the line
            // feed.
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else if (c == '\r' || c == '\n') {
            return {}; // a bare line break outside quotes
        } else {
            field += c;
        }
    }
    // After a complete record everything is clear again, so any remainder means the text was cut
    // off. The row has to be tested too: "a," leaves an empty field but a row that already holds
    // a.
    if (quoted || !field.isEmpty() || !row.isEmpty())
        return {}; // the last record must end with CRLF
    return rows;
}

} // namespace

// One server and one signed-in auditor serve all the slots. The tests only read and export the
// trail, and those that need a caller without the reader role sign in a client of their own.
class TestDevServerAudit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesNewestFirst();
    void filters_data();
    void filters();
    void timeWindow();
    void ownEntriesOnlyWithoutReaderRole();
    void exportCsv();
    void exportJsonLines();
    void exportRefusals();

private:
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<IdentityClient> auditor_;

    // Asks as the auditor and returns the whole reply, so that tests can look at refusals too.
    Reply<v1::ListAuditResponse> list(const v1::ListAuditRequest &request) const
    {
        return auditor_->call(auditor_->audit, &v1::AuditService::Stub::ListAudit, request);
    }
};

void TestDevServerAudit::initTestCase()
{
    server_ = std::make_unique<DevServer>();
    auditor_ = std::make_unique<IdentityClient>(*server_);
    // If this fails, Qt Test does not run the test functions, which all depend on this client or
    // its server.
    QVERIFY(auditor_->signIn(*server_, "auditor").ok());
}

void TestDevServerAudit::cleanupTestCase()
{
    // The client is released before the server it talks to.
    auditor_.reset();
    server_.reset();
}

void TestDevServerAudit::pagesNewestFirst()
{
    v1::ListAuditRequest request;
    // Asks for more than the server gives: the size is cut to 100, not refused.
    request.set_page_size(500);
    const auto first = list(request);
    QVERIFY2(first.ok(), qPrintable(first.text()));
    QCOMPARE(first.message.entries_size(), 100); // never more than 100 a page
    const std::int64_t newest = first.message.entries(0).seq();
    QVERIFY(newest > 300); // the seeded history

    // Every entry once, from the newest down, without gaps.
    std::int64_t expected = newest;
    int pages = 0;
    // A size of 0 leaves the choice to the server. The page count below expects this to be 100 as
    // well.
    request.set_page_size(0);
    for (;;) {
        const auto page = list(request);
        QVERIFY(page.ok());
        ++pages;
        for (const auto &entry : page.message.entries()) {
            // expected goes down by one with each entry, across page borders too, so a gap, a
            // repeat or a wrong order fails at once. It begins at the newest number of the earlier
            // call, which holds only as long as listing adds no entries itself.
            QCOMPARE(entry.seq(), expected--);
            QVERIFY(entry.time().seconds() > 0);
            QVERIFY(!entry.action().empty());
        }
        if (page.message.next_page_token().empty())
            break;
        request.set_page_token(page.message.next_page_token());
    }
    // The last entry has number 1, and the decrement after it leaves 0.
    QCOMPARE(expected, 0);
    // Rounds up: with 342 entries, (342 + 99) / 100 is 4, three full pages and one of 42.
    QCOMPARE(pages, static_cast<int>((newest + 99) / 100));
    request.set_page_token("not-a-token");
    // A made-up page token is refused with 3, INVALID_ARGUMENT, and does not start again from the
    // first page.
    QCOMPARE(list(request).code(), 3);
}

void TestDevServerAudit::filters_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("action");
    // Each row brings its own predicate, which filters() applies to every entry returned.
    QTest::addColumn<EntryCheck>("check");

    // A person matches on either side of an entry, as the one who acted or the one it was about.
    QTest::newRow("by or about a person")
        << "mara.lind"
        << ""
        << "" << EntryCheck([](const v1::AuditEntry &e) {
               return e.actor() == "mara.lind" || e.target_username() == "mara.lind";
           });
    QTest::newRow("one app") << ""
                             << "billing"
                             << ""
                             << EntryCheck([](const v1::AuditEntry &e) { return e.app_id() == "billing"; });
    QTest::newRow("one action") << ""
                                << ""
                                << "grant.add" << EntryCheck([](const v1::AuditEntry &e) {
                                       return e.action() == "grant.add";
                                   });
    // Without a dot the filter names a family: "approval" has to find entries such as those
    // starting with "approval.", while "grant.add" in the row above means just that action.
    QTest::newRow("a family of actions")
        << ""
        << ""
        << "approval" << EntryCheck([](const v1::AuditEntry &e) {
               return QString::fromStdString(e.action()).startsWith("approval.");
           });
    // Filters narrow each other: an entry has to satisfy all three.
    QTest::newRow("all at once") << "ines.koch"
                                 << "activation"
                                 << "grant" << EntryCheck([](const v1::AuditEntry &e) {
                                        return (e.actor() == "ines.koch" ||
                                                e.target_username() == "ines.koch") &&
                                               e.app_id() == "activation" &&
                                               QString::fromStdString(e.action()).startsWith("grant.");
                                    });
}

void TestDevServerAudit::filters()
{
    QFETCH(QString, person);
    QFETCH(QString, app);
    QFETCH(QString, action);
    QFETCH(EntryCheck, check);
    v1::ListAuditRequest request;
    request.set_person(person.toStdString());
    request.set_app_id(app.toStdString());
    request.set_action(action.toStdString());
    const auto reply = list(request);
    QVERIFY(reply.ok());
    // Makes sure the loop below has something to check; an empty page would pass it unnoticed.
    QVERIFY(reply.message.entries_size() > 0);
    for (const auto &entry : reply.message.entries())
        QVERIFY2(check(entry), entry.DebugString().c_str());
}

void TestDevServerAudit::timeWindow()
{
    // since is inclusive, until exclusive.
    const auto all = list(v1::ListAuditRequest()).message;
    v1::ListAuditRequest request;
    *request.mutable_since() = all.entries(60).time();
    *request.mutable_until() = all.entries(10).time();
    // Entries come newest first, so number 60 is the older end and number 10 the newer one.
    const auto window = list(request).message;
    QVERIFY(window.entries_size() > 0);
    for (const auto &entry : window.entries()) {
        QVERIFY(entry.time().seconds() >= all.entries(60).time().seconds());
        // Equality is allowed although the end is exclusive, because only whole seconds are
        // compared: an earlier entry may fall within the same second.
        QVERIFY(entry.time().seconds() <= all.entries(10).time().seconds());
    }
    // Positions 11 to 60 make 50 entries; the limit leaves room for older ones that share the time
    // of entry 60. Without the window the page could hold up to 100.
    QVERIFY(window.entries_size() < 60);
}

void TestDevServerAudit::ownEntriesOnlyWithoutReaderRole()
{
    IdentityClient member(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    v1::ListAuditRequest request;
    request.set_page_size(20);
    const auto reply = member.call(member.audit, &v1::AuditService::Stub::ListAudit, request);
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    QVERIFY(reply.message.entries_size() > 0);
    for (const auto &entry : reply.message.entries())
        QVERIFY(entry.actor() == "member" || entry.target_username() == "member");
    // Asking for someone else must not widen the view. The filter works within the caller's own
    // entries, so whatever comes back still has to involve member; there may be nothing at all.
    request.set_person("admin");
    const auto filtered = member.call(member.audit, &v1::AuditService::Stub::ListAudit, request).message;
    for (const auto &entry : filtered.entries())
        QVERIFY(entry.actor() == "member" || entry.target_username() == "member");
}

void TestDevServerAudit::exportCsv()
{
    v1::ExportAuditRequest request;
    request.set_format(v1::EXPORT_FORMAT_CSV);
    const Export out = exportAudit(*auditor_, request);
    QVERIFY2(out.status.ok(), out.status.error_message().c_str());
    QCOMPARE(out.infos, 1);
    // The unfiltered trail is large enough to need several chunks, so putting them together is
    // tested as well.
    QVERIFY(out.chunkSizes.size() > 1);
    // No chunk is empty, and none is larger than 64 KiB, which is 65536 bytes.
    for (int size : out.chunkSizes)
        QVERIFY(size > 0 && size <= 64 * 1024);
    // The hash is taken over the joined bytes, so a lost, repeated or swapped chunk would show
    // here.
    QCOMPARE(QString::fromStdString(out.info.sha256()), sha256sum(out.bytes));
    QVERIFY(QRegularExpression("^identity-audit-\\d{8}-\\d{6}\\.csv$")
                .match(QString::fromStdString(out.info.file_name()))
                .hasMatch());

    const auto rows = parseCsv(QString::fromUtf8(out.bytes));
    // The extra row is the header. parseCsv() returns no rows for malformed text, which cannot
    // equal a count plus one, so the test stops here before rows[0] is touched.
    QCOMPARE(static_cast<std::int64_t>(rows.size()), out.info.entry_count() + 1);
    QCOMPARE(rows[0].join(','), QString("seq,time,actor,remoteAddress,action,targetUsername,appId,objectType,"
                                        "objectId,beforeJson,afterJson,reason,requestId"));
    // The first record after the header and the last one have to match the range given in the
    // receipt.
    QCOMPARE(rows[1][0].toLongLong(), out.info.first_seq());
    QCOMPARE(rows.back()[0].toLongLong(), out.info.last_seq());
    std::int64_t previous = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), 13);
        // Exports run the opposite way to ListAudit. Gaps are not checked, only that the numbers
        // rise; previous starts at 0, below the first possible number.
        QVERIFY(rows[i][0].toLongLong() > previous); // oldest first
        previous = rows[i][0].toLongLong();
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(rows[i][1])
                    .hasMatch());
        // Counted from 0, columns 9 and 10 are beforeJson and afterJson. Each is empty or a
        // complete JSON object, whose quotes and commas also put the CSV quoting to the test.
        for (int column : {9, 10})
            QVERIFY(rows[i][column].isEmpty() ||
                    QJsonDocument::fromJson(rows[i][column].toUtf8()).isObject());
    }
}

void TestDevServerAudit::exportJsonLines()
{
    v1::ExportAuditRequest request;
    request.set_format(v1::EXPORT_FORMAT_JSONL);
    request.set_action("grant.add");
    const Export out = exportAudit(*auditor_, request);
    QVERIFY2(out.status.ok(), out.status.error_message().c_str());
    QCOMPARE(QString::fromStdString(out.info.sha256()), sha256sum(out.bytes));
    QVERIFY(QString::fromStdString(out.info.file_name()).endsWith(".jsonl"));
    // JSON escapes line breaks inside strings, so a raw one can only separate entries. Two entries
    // give three pieces, the last of them empty, which is why 1 is subtracted below.
    const QList<QByteArray> lines = out.bytes.split('\n');
    QCOMPARE(lines.back(), QByteArray()); // every line ends with a line break
    QCOMPARE(lines.size() - 1, out.info.entry_count());
    QVERIFY(out.info.entry_count() > 10);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // A line that is not valid JSON gives an empty object, and the comparison of the action
        // then fails.
        const QJsonObject entry = QJsonDocument::fromJson(lines[i]).object();
        QCOMPARE(entry.value("action").toString(), QString("grant.add"));
        QVERIFY(entry.value("seq").toInteger() > 0);
        // As many keys as the CSV has columns, on every line, so a field without a value is still
        // present.
        QCOMPARE(entry.keys().size(), 13);
    }
}

void TestDevServerAudit::exportRefusals()
{
    IdentityClient member(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    v1::ExportAuditRequest request;
    request.set_format(v1::EXPORT_FORMAT_CSV);
    const Export refused = exportAudit(member, request);
    QCOMPARE(refused.status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    // The refusal comes before any data: not even a header reaches a caller without the role.
    QVERIFY(refused.bytes.isEmpty());
    request.set_format(v1::EXPORT_FORMAT_UNSPECIFIED);
    // Sent as the auditor, who may export, so the missing format is the only possible cause.
    QCOMPARE(exportAudit(*auditor_, request).status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);

    // An export of nothing is a header and an honest receipt.
    request.set_format(v1::EXPORT_FORMAT_CSV);
    request.set_action("no.such-action");
    const Export empty = exportAudit(*auditor_, request);
    QVERIFY(empty.status.ok());
    // A filter that matches nothing is no error. The count and the first number are 0, and the
    // hash still covers the bytes that were sent.
    QCOMPARE(empty.info.entry_count(), 0);
    QCOMPARE(empty.info.first_seq(), 0);
    QCOMPARE(QString::fromStdString(empty.info.sha256()), sha256sum(empty.bytes));
    // One row remains, the header. It also shows that the text ends with CRLF, because parseCsv()
    // would otherwise return no rows.
    QCOMPARE(parseCsv(QString::fromUtf8(empty.bytes)).size(), 1u);
}

QTEST_GUILESS_MAIN(TestDevServerAudit)
#include "test_devserver_audit.moc"
