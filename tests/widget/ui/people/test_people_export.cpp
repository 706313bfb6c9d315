// The people list to a CSV file against the development server with 10,000 people: the file
// is chosen first, every page of the filtered list is written, and the receipt names the
// file, its rows and its SHA-256; Cancel writes nothing.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/GrpcAccessApi.h"
#include "api/Time.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSelect.h"
#include "state/PeopleStore.h"
#include "state/Workspace.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/ReadCsv.h"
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

// A console whose save panel is a fake, so a test picks the export path by setting
// selector->choice and sees what the app asked for in selector->asked. The tests start it with
// openPeople, then press buttons by object name and watch the people store to learn when a load
// has ended.
struct ExportConsole : ConsoleHarness {
    explicit ExportConsole(const DevServer *server) : ConsoleHarness(server)
    {
        // The body runs after the member initializers, so selector already holds the fake here.
        // The test keeps its own reference to steer it after registration.
        plugins.registerFileSelector(selector);
    }

    // QTRY_VERIFY returns only from the function it stands in. A failed sign-in therefore ends
    // this helper, not the test that called it.
    void openPeople(const DevServer &server)
    {
        launch();
        signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(signedIn());
        root()->navigation().go(ui::Section::people);
        QTRY_VERIFY(people().loaded() && !people().loading());
    }

    // Goes through the workspace, so call it only after sign-in.
    state::PeopleStore &people() const { return controller().workspace()->people(); }

    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
};

// A server of 10,000 people and a console on its People list with one state filter
// chosen, whose save panel answers with a file in a folder of its own.
struct ExportSetup {
    // The order of the members matters twice: console takes the address of server and path is
    // built from dir, so each must come after what it uses; and the tests unpack the struct by
    // position as server, console, dir, path.
    DevServer server{QStringLiteral("large:10000")};
    ExportConsole console{&server};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("people.csv"));

    // filter is the position of an option in the people-filter select, not a state value.
    explicit ExportSetup(int filter)
    {
        console.selector->choice = path;
        console.openPeople(server);
        if (auto *states = console.find<VeltrinSelect>(QStringLiteral("people-filter")))
            states->choose(filter);
        // Choosing a state reloads the list; the test must not start while that load is running.
        QTRY_VERIFY(!console.people().loading());
    }
};

} // namespace

// Each slot builds its own server and console, so no people, filters or files carry over from one
// test to the next.
class PeopleExportTest : public QObject {
    Q_OBJECT

private slots:
    void filteredListMatchesTheServersListing()
    {
        ExportSetup setup(1);                 // Active
        // A failed check in the constructor leaves only the constructor, so without this line the
        // test would go on with a half-built console.
        QVERIFY(!QTest::currentTestFailed()); // the setup checks as it goes
        auto &[server, console, dir, path] = setup;
        console.find<VeltrinSearchField>(QStringLiteral("people-search"))->controller()->setText("user00");
        // The query is waited for before loading(): right after setText the store may not have
        // taken up the search yet, and loading() would still be false from the earlier load.
        QTRY_COMPARE(console.people().query(), QStringLiteral("user00"));
        QTRY_VERIFY(!console.people().loading());

        console.press(QStringLiteral("people-export"));
        // Thousands of rows come page by page, so this gets 30 seconds instead of the default 5.
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("receipt-summary")), 30000);
        QCOMPARE(console.selector->asked.size(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // The server's own listing of the same search and states, every page.
        api::GrpcAccessApi raw(server.caPem(), {}, {server.address(), server.serverName()});
        // A second client with a login of its own, so the expected rows do not pass through the
        // console's store.
        const auto login = awaitSync(raw.login(
            QStringLiteral("admin"), server.password(QStringLiteral("admin")), server.totp("admin")));
        raw.setToken(QString::fromStdString(login.token()));
        QList<v1::Person> listed;
        // These states must stay the same as those of option 1, chosen in the setup, or the two
        // listings differ.
        api::ListPeopleOptions options{.query = QStringLiteral("user00"), .states = ui::statesFor("active")};
        // The first request has no page token. Each answer gives the token of the next page, and
        // an empty one marks the last page.
        do {
            const auto page = awaitSync(raw.listPeople(options));
            for (const auto &person : page.people())
                listed.append(person);
            options.pageToken = QString::fromStdString(page.next_page_token());
        } while (!options.pageToken.isEmpty());
        // Makes sure the search still matches thousands of people; with a handful, a export of the
        // first page alone could pass.
        QVERIFY(listed.size() > 5000);

        const auto records = readCsv(bytes);
        // One record more than people, for the header row.
        QCOMPARE(records.size(), listed.size() + 1);
        QCOMPARE(records.first(),
                 (QStringList{"User name", "Name", "State", "Last sign-in", "Created", "Created by",
                              "Second factor", "Must change password", "Locked until"}));
        // A time that is not set becomes an empty cell. A set one is written in UTC to the second,
        // in the form 2026-01-02T03:04:05Z.
        const auto utc = [](const google::protobuf::Timestamp &timestamp) {
            const auto at = api::instant(timestamp);
            return at ? at->toUTC().toString(Qt::ISODate) : QString();
        };
        const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
        int signedIn = 0;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const auto &person = listed[i];
            // The cells follow the order of the header above. Only the free text (user name, name,
            // created by) goes through asWritten.
            const QStringList expected{asWritten(text(person.username())),
                                       asWritten(text(person.display_name())),
                                       personStateLabel(person.state()),
                                       utc(person.last_sign_in_at()),
                                       utc(person.created_at()),
                                       asWritten(text(person.created_by())),
                                       yesNo(person.second_factor_enrolled()),
                                       yesNo(person.must_change_password()),
                                       utc(person.locked_until())};
            // Record 0 is the header, so person 0 is compared with record 1. The rows must also
            // come in the server's order.
            QCOMPARE(records[i + 1], expected);
            signedIn += person.has_last_sign_in_at() ? 1 : 0;
        }
        QVERIFY(signedIn > 0); // the times are compared, not only their absence

        const QString summary = console.find<VeltrinLabel>(QStringLiteral("receipt-summary"))->text();
        // The count is expected without group separators: 6000 rows read "6000 people", not "6,000
        // people".
        QVERIFY2(summary.contains(QString::number(listed.size()) + QStringLiteral(" people")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(path), qPrintable(summary));
        // Hashed from the bytes read back from disk, header included, so the receipt must describe
        // the file as it lies there. toHex gives lower-case digits, and the label must match them
        // exactly.
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        auto *digest = console.find<QLabel>(QStringLiteral("receipt-sha256"));
        QVERIFY(digest);
        QCOMPARE(digest->text(), sha);
        console.press(QStringLiteral("receipt-done"));
    }

    void cancelWritesNothing()
    {
        ExportSetup setup(4);                 // Everyone
        QVERIFY(!QTest::currentTestFailed()); // the setup checks as it goes
        auto &[server, console, dir, path] = setup;
        // A slow server: each page takes a while, so Cancel comes between two of them.
        server.admin({QStringLiteral("delay"), QStringLiteral("150")});

        console.press(QStringLiteral("people-export"));
        // findChild also returns hidden widgets, so one pointer serves for the whole export and
        // isVisible() tells when it starts and ends.
        auto *progress = console.window->findChild<VeltrinLabel *>(QStringLiteral("people-export-progress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->isVisible());
        // After the first page, before the last.
        QTRY_VERIFY(!progress->text().contains(QLatin1String(" 0 people")));
        console.press(QStringLiteral("people-export-cancel"));
        QTRY_VERIFY(!progress->isVisible());
        // Time for a page still under way to arrive; a late write or receipt would show up in the
        // checks below.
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
            // Set anew in each round, otherwise the second press would be answered as a cancelled
            // panel.
            console.selector->choice = path; // the fake panel hands its choice over once
            console.press(QStringLiteral("people-export"));
            QTRY_VERIFY(console.find(QStringLiteral("receipt-summary")));
            console.press(QStringLiteral("receipt-done"));
            // The first receipt must be gone before the next round, or its summary would be taken
            // for the second one.
            QTRY_VERIFY(!console.find(QStringLiteral("receipt-summary")));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The default server lists 37 people at first, so the file has 38 records. Had the second
        // export been appended to the first, there would be 76.
        QCOMPARE(readCsv(file.readAll()).size(), console.people().people().size() + 1);
    }

    // No choice is set on the selector, which makes the fake panel answer as if it had been
    // cancelled.
    void cancelledSavePanelReadsNothing()
    {
        DevServer server;
        ExportConsole console(&server);
        console.openPeople(server);
        console.press(QStringLiteral("people-export"));
        QTRY_COMPARE(console.selector->asked.size(), 1);
        // The suggested file name and the extension the app passed to the panel.
        QCOMPARE(console.selector->asked.first(),
                 std::pair(QStringLiteral("people.csv"), QStringLiteral("csv")));
        // The checks that follow are for things that must not appear, so they need some time in
        // which an export could have started.
        QTest::qWait(300);
        QVERIFY(!console.find(QStringLiteral("people-export-progress")));
        QVERIFY(!console.find(QStringLiteral("receipt-summary")));
        // The button must be usable again after a cancelled panel.
        QVERIFY(console.find<VeltrinButton>(QStringLiteral("people-export"))->isActive());
    }
};

QTEST_MAIN(PeopleExportTest)
#include "test_people_export.moc"
