// The people list to a CSV file against the development server with 10,000 people: the file
// is chosen first, every page of the filtered list is written, and the receipt names the
// file, its rows and its SHA-256; Cancel writes nothing.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelect.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "ui/common/Navigation.h"
#include "ui/people/PeopleRules.h"
#include "util/Labels.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

// The records of a CSV file (RFC 4180), each as its fields.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            field.clear();
            records << fields;
            fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

struct ExportConsole : ConsoleHarness {
    explicit ExportConsole(const DevServer *server) : ConsoleHarness(server)
    {
        plugins.registerFileSelector(selector);
    }

    void openPeople(const DevServer &server)
    {
        launch();
        signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(signedIn());
        root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(people().loaded() && !people().loading());
    }

    state::PeopleStore &people() const { return controller().workspace()->people(); }

    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
};

} // namespace

class PeopleExportTest : public QObject {
    Q_OBJECT

private slots:
    void filteredListMatchesTheServersListing()
    {
        DevServer server(QStringLiteral("large:10000"));
        ExportConsole console(&server);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("people.csv"));
        console.selector->choice = path;
        console.openPeople(server);
        console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(1); // Active
        console.find<VeltrinSearchField>(QStringLiteral("people-search"))->controller()->setText("user00");
        QTRY_COMPARE(console.people().query(), QStringLiteral("user00"));
        QTRY_VERIFY(!console.people().loading());

        console.press(QStringLiteral("people-export"));
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("receipt-summary")), 30000);
        QCOMPARE(console.selector->asked.size(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // The server's own listing of the same search and states, every page.
        api::GrpcAccessApi raw(server.caPem(), {}, {server.address(), server.serverName()});
        const auto login = awaitSync(raw.login(
            QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
        raw.setToken(QString::fromStdString(login.token()));
        QList<v1::Person> listed;
        api::ListPeopleOptions options{.query = QStringLiteral("user00"), .states = ui::statesFor("active")};
        do {
            const auto page = awaitSync(raw.listPeople(options));
            for (const auto &person : page.people())
                listed.append(person);
            options.pageToken = QString::fromStdString(page.next_page_token());
        } while (!options.pageToken.isEmpty());
        QVERIFY(listed.size() > 5000);

        const auto records = parseCsv(bytes);
        QCOMPARE(records.size(), listed.size() + 1);
        QCOMPARE(records.first().mid(0, 3), (QStringList{"User name", "Name", "State"}));
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const auto &person = listed[i];
            const QStringList expected{text(person.username()), text(person.display_name()),
                                       personStateLabel(person.state())};
            QCOMPARE(records[i + 1].mid(0, 3), expected);
        }

        const QString summary = console.find<VeltrinLabel>(QStringLiteral("receipt-summary"))->text();
        QVERIFY2(summary.contains(QString::number(listed.size()) + QStringLiteral(" people")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(path), qPrintable(summary));
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        auto *digest = console.find<QLabel>(QStringLiteral("receipt-sha256"));
        QVERIFY(digest);
        QCOMPARE(digest->text(), sha);
        console.press(QStringLiteral("receipt-done"));
    }

    void cancelWritesNothing()
    {
        DevServer server(QStringLiteral("large:10000"));
        ExportConsole console(&server);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("people.csv"));
        console.selector->choice = path;
        console.openPeople(server);
        console.find<VeltrinSelect>(QStringLiteral("people-filter"))->choose(4); // Everyone
        QTRY_VERIFY(!console.people().loading());
        // A slow server: each page takes a while, so Cancel comes between two of them.
        server.admin({QStringLiteral("delay"), QStringLiteral("150")});

        console.press(QStringLiteral("people-export"));
        auto *progress = console.window->findChild<VeltrinLabel *>(QStringLiteral("people-export-progress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->isVisible());
        // After the first page, before the last.
        QTRY_VERIFY(!progress->text().contains(QLatin1String(" 0 people")));
        console.press(QStringLiteral("people-export-cancel"));
        QTRY_VERIFY(!progress->isVisible());
        QTest::qWait(300);
        QVERIFY(!console.find(QStringLiteral("receipt-summary")));
        QVERIFY(!QFile::exists(path));
    }

    // A second export over the file of the first, each with its own receipt over the window.
    void exportsAgainOverTheSameFile()
    {
        DevServer server;
        ExportConsole console(&server);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("people.csv"));
        console.openPeople(server);
        for (int round = 0; round < 2; ++round) {
            console.selector->choice = path; // the fake panel hands its choice over once
            console.press(QStringLiteral("people-export"));
            QTRY_VERIFY(console.find(QStringLiteral("receipt-summary")));
            console.press(QStringLiteral("receipt-done"));
            QTRY_VERIFY(!console.find(QStringLiteral("receipt-summary")));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(parseCsv(file.readAll()).size(), console.people().people().size() + 1);
    }

    void cancelledSavePanelReadsNothing()
    {
        DevServer server;
        ExportConsole console(&server);
        console.openPeople(server);
        console.press(QStringLiteral("people-export"));
        QTRY_COMPARE(console.selector->asked.size(), 1);
        QCOMPARE(console.selector->asked.first(),
                 std::pair(QStringLiteral("people.csv"), QStringLiteral("csv")));
        QTest::qWait(300);
        QVERIFY(!console.find(QStringLiteral("people-export-progress")));
        QVERIFY(!console.find(QStringLiteral("receipt-summary")));
        QVERIFY(console.find<VeltrinButton>(QStringLiteral("people-export"))->isActive());
    }
};

QTEST_MAIN(PeopleExportTest)
#include "test_people_export.moc"
