// The oversight screens in the whole console against the development identity server.
#include "ConsoleSteps.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTable.h"
#include "state/ApprovalsStore.h"
#include "state/PeopleStore.h"
#include "state/WorkspaceScope.h"
#include "ui/common/QrCodeView.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// RFC 4180 records: fields separated by commas, records by CRLF; a quoted field may hold
// commas, line breaks and doubled quotes. None when the text breaks the grammar.
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    // records holds finished records; record and field hold what came since the last CRLF and the
    // last comma. quoted is true while the position lies between quotes; wasQuoted stays true
    // after the closing quote until the field ends, which is how stray text behind it is noticed.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Looks one character ahead so that a doubled quote is not taken for the closing one:
            // inside quotes a""b becomes a"b. This test has to stay before the one for a single
            // quote.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            if (!field.isEmpty() || wasQuoted)
                return std::nullopt; // a quote inside an unquoted field
            quoted = wasQuoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // A line end closes the field and the record together: "a,b" with its CRLF gives one
            // record of two fields and leaves record and field empty for the next.
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
            // Steps over the line feed already matched with its carriage return; met on its own it
            // would count as a bare line break and fail the text.
            ++i;
        } else if (c == u'\r' || c == u'\n' || wasQuoted) {
            return std::nullopt; // a bare line break, or text after a closing quote
        } else {
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.isEmpty())
        return std::nullopt; // the last record must end with CRLF too
    // Empty text ends here too, with an empty list rather than none, so a caller has to check the
    // size before it takes the header.
    return records;
}

// The receipt sheet as its widgets show it. A default one, with an empty title and -1 entries,
// stands for a receipt that is not on screen yet.
struct Receipt {
    QString title;
    qint64 entries = -1;
    QString sha256;
    QString verdict;
};

// Gives the default Receipt until both the summary and the hash are found, so a test can call it
// again and again while it waits for the title to fill.
Receipt shownReceipt(const ConsoleHarness &console)
{
    Receipt receipt;
    auto *summary = console.find<VeltrinLabel>("receipt-summary");
    auto *sha = console.find<VeltrinSelectableText>("receipt-sha256");
    if (!summary || !sha)
        return receipt;
    // The title belongs to the sheet around the summary; other sheets in the window, visible or
    // not, are passed over.
    for (auto *sheet : console.window->findChildren<VeltrinSheet *>())
        if (sheet->isVisible() && sheet->isAncestorOf(summary))
            receipt.title = sheet->title();
    // The count is the summary's first word: "12 entries" would give 12. A first word that is no
    // number gives 0, which the test refuses.
    receipt.entries = summary->text().section(u' ', 0, 0).toLongLong();
    receipt.sha256 = sha->text();
    // Relies on the verdict banner being there whenever the summary and the hash are.
    receipt.verdict = console.find<VeltrinBanner>("receipt-verdict")->text();
    return receipt;
}

// Blocks for up to 20 seconds. A program that cannot start, runs too long or exits with an error
// gives an empty string, so the caller notices by checking the output. Trimming takes off the
// final line break, which would otherwise end up in the URI or the code.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A banner that is not there counts as not showing the text, so this can be polled before the
// banner exists. Comparing a part leaves the rest of the wording open.
bool bannerShows(const ConsoleHarness &console, const QString &id, const QString &part)
{
    auto *banner = console.find<VeltrinBanner>(id);
    return banner && banner->text().contains(part);
}

} // namespace

// Each test builds its own server and console as locals and relies on nothing another test left
// behind: a freeze, a replaced factor or a planted fault stays with the test that made it.
class OversightDevServerTest : public QObject {
    Q_OBJECT

private slots:
    // A filtered export is saved byte for byte: the file hashes (here, independently) to
    // the receipt's SHA-256 and reads as the format says, with the receipt's entry count.
    void exportMatchesItsReceipt_data()
    {
        // The ending of the file name also picks how the saved bytes are read below: .csv goes to
        // parseCsv, anything else is read as one JSON object a line. A further format needs a
        // branch of its own there.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << "export-csv"
                             << "trail.csv";
        QTest::newRow("jsonl") << "export-jsonl"
                               << "trail.jsonl";
    }
    void exportMatchesItsReceipt()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        SignedInConsole signedIn("auditor");
        auto &console = signedIn.console;
        openSection(console, "audit");
        QTRY_VERIFY(console.find<VeltrinTable>("audit-table") &&
                    console.find<VeltrinTable>("audit-table")->rowCount() > 0);

        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        // The save dialog is answered in advance, so the path must be set before the export button
        // is pressed. The cast holds as long as the harness registers a FakeFileSelector.
        static_cast<FakeFileSelector *>(console.plugins.fileSelector())->choice = path;
        const QString person = QStringLiteral("tomas.berg");
        console.type("audit-person", person);
        console.press(button);
        // An empty title is the mark of a missing receipt, so this waits for the sheet itself; the
        // receipt is then read once more and kept for all the comparisons.
        QTRY_VERIFY_WITH_TIMEOUT(!shownReceipt(console).title.isEmpty(), 20000);
        const Receipt receipt = shownReceipt(console);
        QCOMPARE(receipt.title, QStringLiteral("Export saved"));
        QCOMPARE(receipt.verdict, QStringLiteral("The file's SHA-256 matches the one the server sent."));
        // Without this an export with no entries could pass, since the loops below would have
        // nothing to check.
        QVERIFY(receipt.entries > 0);

        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The hash is taken over the raw bytes on disk, before any decoding to text. toHex writes
        // lower case, so the receipt has to show it that way as well.
        const QByteArray bytes = saved.readAll();
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                 receipt.sha256);

        const QString text = QString::fromUtf8(bytes);
        if (file.endsWith(".csv")) {
            const auto records = parseCsv(text);
            QVERIFY2(records, "not RFC 4180");
            // One record is the header: 13 records stand for 12 entries. As entries is above 0, a
            // match also proves that there is a header to take below.
            QCOMPARE(records->size() - 1, receipt.entries);
            const QStringList header = records->first();
            // Columns are found by name, so their order in the file may change without breaking
            // the test.
            const auto actor = header.indexOf("actor");
            const auto target = header.indexOf("targetUsername");
            QVERIFY(actor >= 0 && target >= 0);
            for (const auto &record : records->mid(1)) {
                // A record as long as the header keeps both column positions within range on the
                // next line.
                QCOMPARE(record.size(), header.size());
                QVERIFY(record[actor] == person || record[target] == person);
            }
        } else {
            QVERIFY(text.endsWith(u'\n'));
            // The final line break is cut off first, or split would add an empty last line: two
            // entries, each ending in a line break, would count as three.
            const QStringList lines = text.chopped(1).split(u'\n');
            QCOMPARE(lines.size(), receipt.entries);
            for (const auto &line : lines) {
                QJsonParseError error;
                const auto document = QJsonDocument::fromJson(line.toUtf8(), &error);
                QCOMPARE(error.error, QJsonParseError::NoError);
                QVERIFY(document.isObject());
                const auto object = document.object();
                // A missing key reads as an empty string, so an entry without a target can still
                // pass by its actor.
                QVERIFY(object.value("actor").toString() == person ||
                        object.value("targetUsername").toString() == person);
            }
        }
    }

    // The new factor's QR code, read by an independent decoder, is the exact otpauth URI
    // whose secret the server now holds; a code from that secret (by oathtool) confirms it.
    void replaceSecondFactor()
    {
        // Both tools are looked up before the server starts, so a machine without them fails at
        // once and with the reason.
        const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
        const QString oathtool = QStandardPaths::findExecutable("oathtool");
        if (zbarimg.isEmpty() || oathtool.isEmpty())
            QFAIL("zbarimg and oathtool are needed (scripts/install-deps.sh)");
        DevServer server;
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, "member");
        QTRY_VERIFY(console.find("me-factor"));
        console.press("me-factor");
        QTRY_VERIFY(console.find("factor-current"));
        // Five digits are one too few. The message is compared right after the press with no
        // waiting, so the console has to refuse the code by itself, without asking the server.
        console.type("factor-current", "12345");
        console.press("factor-begin");
        QCOMPARE(console.find<VeltrinBanner>("factor-error")->text(),
                 QStringLiteral("Enter the six digits from your current authenticator."));
        console.type("factor-current", server.totp("member"));
        // Submitted with Enter where the first attempt used the button, so both ways of sending
        // are exercised.
        console.enter("factor-current");
        QTRY_VERIFY_WITH_TIMEOUT(console.find("qr-code"), 10000);

        QTemporaryDir dir;
        const QString picture = dir.filePath("qr.png");
        // Saves the widget as painted, so the decoder reads what a person's phone would see and
        // not the text handed to the widget.
        QVERIFY(console.find("qr-code")->grab().toImage().save(picture));
        // With --raw zbarimg prints the data alone, without the name of the code type in front,
        // which the startsWith check below needs.
        const QString uri = run(zbarimg, {"--raw", "-q", picture});
        QVERIFY2(uri.startsWith("otpauth://totp/"), qPrintable(uri));
        const QString secret = QUrlQuery(QUrl(uri)).queryItemValue("secret");
        // The secret is shown with spaces in it for reading; they are removed before it is
        // compared with the one in the URI.
        QCOMPARE(console.find<VeltrinSelectableText>("enrol-secret")->text().remove(u' '), secret);

        // -b tells oathtool that the secret is in base32. Should the tool fail, run gives an empty
        // code and the wait for the confirmation below fails.
        console.type("enrol-code", run(oathtool, {"--totp", "-b", secret}));
        console.press("enrol-submit");
        QTRY_VERIFY_WITH_TIMEOUT(console.find("factor-replaced"), 10000);
        QVERIFY(server.admin({"credentials", "member"}).contains("totp-secret: " + secret));
        console.press("factor-done");
        QTRY_VERIFY(!console.find("factor-done"));
    }

    // A card's context about the person, read from the server when it unfolds: a role the
    // request would conflict with, a person with no access, and a failed read that stays in
    // its panel.
    void cardContext()
    {
        SignedInConsole signedIn("admin");
        auto &console = signedIn.console;
        // The requests go through the console's own store, so they are made by the signed-in
        // admin.
        auto &people = console.root()->context().scope.store<state::PeopleStore>();
        // Gives the id of the approval request the grant led to, or an empty string when the
        // answer carries no request.
        const auto grant = [&](const QString &username, const char *role) {
            v1::GrantSpec spec;
            spec.set_app_id("billing");
            spec.set_role(role);
            spec.set_reason("Covers the payment runs.");
            return QString::fromStdString(awaitSync(people.grant(username, spec)).approval_request().id());
        };
        // The server refuses a request that conflicts when it is made; a role granted while
        // the request waits brings the conflict.
        QStringList asked;
        for (const char *username : {"noah.field", "ada.quill"}) {
            v1::CreatePersonRequest newcomer;
            newcomer.set_username(username);
            newcomer.set_display_name(username);
            awaitSync(people.create(newcomer));
            asked << grant(username, "payment-approver");
        }
        // The empty id shows that this role needed no approval. noah.field now holds invoice-clerk
        // while payment-approver still waits, which makes the conflict; ada.quill is left with no
        // role at all.
        QVERIFY(grant("noah.field", "invoice-clerk").isEmpty());
        const QString conflicting = asked.value(0);
        const QString bare = asked.value(1);
        QVERIFY(!conflicting.isEmpty() && !bare.isEmpty());

        openSection(console, "approvals");
        QTRY_VERIFY_WITH_TIMEOUT(console.find("context-" + conflicting), 10000);
        console.press("context-" + conflicting);
        QTRY_VERIFY_WITH_TIMEOUT(console.find("context-conflict-" + conflicting), 10000);
        QCOMPARE(
            console.find<VeltrinBanner>("context-conflict-" + conflicting)->text(),
            QStringLiteral("payment-approver cannot be held together with invoice-clerk, which they hold."));
        QVERIFY(console.find<VeltrinLabel>("context-access-" + conflicting)
                    ->text()
                    .startsWith(QStringLiteral("Access: billing: invoice-clerk, ")));
        QVERIFY(console.find<VeltrinLabel>("context-person-" + conflicting)
                    ->text()
                    .contains(QStringLiteral("Created by admin on ")));
        QVERIFY(console.find("context-open-audit-" + conflicting));
        QCOMPARE(console.find<VeltrinButton>("context-" + conflicting)->props().label,
                 QStringLiteral("Hide context"));

        console.press("context-" + bare);
        QTRY_VERIFY_WITH_TIMEOUT(console.find("context-access-" + bare), 10000);
        QCOMPARE(console.find<VeltrinLabel>("context-access-" + bare)->text(), QStringLiteral("No access."));
        QVERIFY(!console.find("context-conflict-" + bare));

        // The read that fails is told in its panel; the list and the other panels stay.
        signedIn.server.admin(
            {"fault", "GetPerson", "--status", "14", "--message", "The directory is not answering."});
        // A third request, whose panel has not been unfolded and so has yet to be read. With
        // nothing waiting, value(0) gives a default request with an empty id, and the check below
        // stops the test.
        const QString other = QString::fromStdString(
            console.root()->context().scope.store<state::ApprovalsStore>().awaitingMe().value(0).id());
        QVERIFY(!other.isEmpty());
        QVERIFY(other != conflicting && other != bare);
        console.press("context-" + other);
        QTRY_VERIFY_WITH_TIMEOUT(console.find("context-error-" + other), 10000);
        QVERIFY(console.find<VeltrinBanner>("context-error-" + other)
                    ->text()
                    .contains(QStringLiteral("The directory is not answering.")));
        // The panel read before the fault still shows its conflict, the card of the failed read is
        // still listed, and no dialog has opened over them.
        QVERIFY(console.find("context-conflict-" + conflicting));
        QVERIFY(console.find("request-" + other));
        QVERIFY(!console.find("dialog-title"));
    }

    // An admin freezes with a reason; everyone then sees the freeze, and nobody is offered
    // a second one. An auditor sees the status and the read-only note.
    void freezeAsAdminThenReadAsAuditor()
    {
        // One server serves both consoles and outlives the first, so the freeze made by the admin
        // is there for the auditor to read.
        DevServer server;
        const QString reason = QStringLiteral("grants going out by mistake");
        {
            ConsoleHarness console(&server);
            console.launch();
            console.signIn(server, "admin");
            QTRY_VERIFY(console.signedIn());
            openSection(console, "system");
            QTRY_VERIFY(console.find("freeze"));
            console.press("freeze");
            QTRY_VERIFY(console.find("reason-field"));
            console.type("reason-field", reason);
            console.press("reason-confirm");
            // The part begins at " by admin", so whatever the banner says before it is not
            // compared, while the name, the reason and the closing full stop are.
            QTRY_VERIFY_WITH_TIMEOUT(bannerShows(console, "frozen-banner", " by admin: " + reason + "."),
                                     10000);
            QVERIFY(!console.find("freeze"));
            QTRY_VERIFY(console.find("frozen-strip"));
        }
        ConsoleHarness console(&server);
        console.launch();
        console.signIn(server, "auditor");
        QTRY_VERIFY(console.signedIn());
        openSection(console, "system");
        QTRY_VERIFY_WITH_TIMEOUT(bannerShows(console, "frozen-banner", reason), 10000);
        QVERIFY(console.find("read-only-note"));
        QVERIFY(!console.find("freeze"));
    }
};

// Supplies main with a QApplication and runs the private slots. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(OversightDevServerTest)
#include "test_oversight_devserver.moc"
