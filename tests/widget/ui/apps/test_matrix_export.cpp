// The access matrix to a CSV file against the development server: the file holds the
// matrix as the server lists it for the app filter and "Include disabled and offboarded",
// row by row, and the receipt names the file, its rows and its SHA-256; Cancel while the
// matrix is read writes nothing, and a file that cannot be written is reported.
#include "tests/widget/app/ConsoleHarness.h"

#include "api/Time.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/Workspace.h"
#include "tests/support/AccessibleWalk.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/ReadCsv.h"
#include "ui/apps/AppsScreen.h"
#include "ui/common/Navigation.h"
#include "util/Labels.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;
namespace v1 = veltrin::identity::v1;

namespace {

struct MatrixConsole : ConsoleHarness {
    explicit MatrixConsole(const DevServer *server) : ConsoleHarness(server)
    {
        plugins.registerFileSelector(selector);
    }

    state::AppsStore &apps() const { return controller().workspace()->apps(); }

    // Signed in as an identity-admin, on the matrix narrowed as asked, with `file` (in a
    // folder of its own) to be chosen in the save panel.
    void openMatrix(const DevServer &server, const QString &appId, bool includeInactive,
                    const QString &file = QStringLiteral("matrix.csv"))
    {
        path = dir.filePath(file);
        selector->choice = path;
        launch();
        signIn(server, QStringLiteral("admin"));
        QTRY_VERIFY(signedIn());
        root()->navigation().go(ui::Section::apps);
        QTRY_VERIFY(find<ui::AppsScreen>(QString()));
        find<ui::AppsScreen>(QString())->findChild<VeltrinSegmented *>(QStringLiteral("apps-tab"))->choose(1);
        QTRY_VERIFY(apps().loaded() && !apps().loading() && !apps().rows().isEmpty());
        if (includeInactive) {
            find<VeltrinCheckbox>(QStringLiteral("matrix-inactive"))->toggle();
            QTRY_VERIFY(apps().includeInactive() && !apps().loading());
        }
        if (!appId.isEmpty()) {
            const v1::App *app = apps().app(appId);
            QVERIFY2(app, qPrintable(appId));
            auto *select = find<VeltrinSelect>(QStringLiteral("matrix-app"));
            select->choose(int(select->labels().indexOf(text(app->display_name()))));
            QTRY_COMPARE(find<ui::AppsScreen>(QString())->appFilter(), appId);
        }
    }

    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
    QTemporaryDir dir;
    QString path;
};

// A matrix cell of someone who holds nothing in that app is empty, as it looks; a screen
// reader reads it as a blank cell under its column's header.
const QString blankMatrixCell = QStringLiteral("(item) in quorvel::VeltrinTable role=0x1d name=\"\"");

// A matrix cell as a reader of the file sees it: the role names of the app, plain ones
// first, then those held for one operator, marked so.
QString rolesCell(const v1::AccessMatrixRow &row, const v1::App &app)
{
    QHash<QString, QString> names;
    for (const auto &role : app.roles())
        names[text(role.id())] = role.display_name().empty() ? text(role.id()) : text(role.display_name());
    QStringList cell;
    for (const auto &entry : row.apps()) {
        if (entry.app_id() != app.id())
            continue;
        for (const auto &role : entry.roles())
            cell << names.value(text(role), text(role));
        for (const auto &role : entry.scoped_roles())
            cell << names.value(text(role), text(role)) + QStringLiteral(" (for one operator)");
    }
    return asWritten(cell.join(QStringLiteral(", ")));
}

} // namespace

class MatrixExportTest : public QObject {
    Q_OBJECT

private slots:
    void fileMatchesTheServersMatrix_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("includeInactive");
        QTest::newRow("every app, active people") << QStringLiteral("demo") << QString() << false;
        QTest::newRow("one app, with disabled and offboarded")
            << QStringLiteral("demo") << QStringLiteral("activation") << true;
        QTest::newRow("one app, active people")
            << QStringLiteral("demo") << QStringLiteral("activation") << false;
        QTest::newRow("every app at 10,000 people, everyone")
            << QStringLiteral("large:10000") << QString() << true;
    }

    void fileMatchesTheServersMatrix()
    {
        QFETCH(QString, seed);
        QFETCH(QString, appId);
        QFETCH(bool, includeInactive);
        DevServer server(seed);
        MatrixConsole console(&server);
        console.openMatrix(server, appId, includeInactive);
        const QString path = console.path;

        console.press(QStringLiteral("matrix-export"));
        QTRY_VERIFY_WITH_TIMEOUT(console.find(QStringLiteral("receipt-summary")), 30000);
        QCOMPARE(console.selector->asked.value(0),
                 std::pair(QStringLiteral("access-matrix.csv"), QStringLiteral("csv")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // The server's own matrix for the same filter, asked for apart from the screen's.
        const auto listed = awaitSync(console.controller().workspace()->api()->getAccessMatrix(
            {.appId = appId, .includeInactive = includeInactive}));
        QVERIFY(!listed.rows.isEmpty());
        const QList<v1::App> apps = listed.apps;
        QVERIFY(!apps.isEmpty());
        if (!appId.isEmpty())
            QCOMPARE(apps.size(), 1);
        int inactive = 0;
        int holding = 0;

        const auto records = readCsv(bytes);
        QCOMPARE(records.size(), listed.rows.size() + 1);
        QStringList header{"User name", "Name", "State"};
        for (const auto &app : apps)
            header << text(app.display_name());
        header << "Next expiry";
        QCOMPARE(records.first(), header);
        for (qsizetype i = 0; i < listed.rows.size(); ++i) {
            const v1::AccessMatrixRow &row = *listed.rows[i];
            QStringList expected{asWritten(text(row.person().username())),
                                 asWritten(text(row.person().display_name())),
                                 personStateLabel(row.person().state())};
            for (const auto &app : apps)
                expected << rolesCell(row, app);
            const auto next = row.has_next_expiry() ? api::instant(row.next_expiry()) : std::nullopt;
            expected << (next ? next->toUTC().toString(Qt::ISODate) : QString());
            QCOMPARE(records[i + 1], expected);
            inactive += row.person().state() != v1::PERSON_STATE_ACTIVE ? 1 : 0;
            holding += row.apps_size() > 0 ? 1 : 0;
        }
        // The filter was the one asked for, and the cells compared hold roles.
        QCOMPARE(inactive > 0, includeInactive);
        QVERIFY(holding > 0);

        const QString summary = console.find<VeltrinLabel>(QStringLiteral("receipt-summary"))->text();
        QCOMPARE(summary, QString::number(listed.rows.size()) + QStringLiteral(" people written to ") + path +
                              QLatin1Char('.'));
        QCOMPARE(console.find<QLabel>(QStringLiteral("receipt-sha256"))->text(),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        console.press(QStringLiteral("receipt-done"));
    }

    // The matrix is one long answer on a slow server: Cancel while it is read writes
    // nothing, and the next export runs.
    void cancelWhileReadingWritesNothing()
    {
        DevServer server;
        MatrixConsole console(&server);
        console.openMatrix(server, QString(), false);
        const QString path = console.path;
        server.admin({QStringLiteral("delay"), QStringLiteral("3000")});

        console.press(QStringLiteral("matrix-export"));
        auto *progress = console.window->findChild<VeltrinLabel *>(QStringLiteral("matrix-export-progress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->isVisible());
        QCOMPARE(progress->text(), QStringLiteral("Exporting… 0 people so far"));
        QVERIFY(!console.find<VeltrinButton>(QStringLiteral("matrix-export"))->isActive());
        // Everything on the way is announced, and Cancel is reached and pressed by keyboard alone.
        const auto walk = walkAccessible(console.window.get());
        QVERIFY2(walk.unannounced.isEmpty() ||
                     walk.unannounced == QStringList(walk.unannounced.size(), blankMatrixCell),
                 qPrintable(walk.unannounced.join(QLatin1Char('\n'))));
        QVERIFY(walk.interactive > 0);
        console.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(console.window.get()));
        console.find<VeltrinSearchField>(QStringLiteral("matrix-search"))->editor()->setFocus();
        for (int i = 0; i < 20 && QApplication::focusWidget() &&
                        QApplication::focusWidget()->objectName() != QLatin1String("matrix-export-cancel");
             ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("matrix-export-cancel"));
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Cancel the export"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!progress->isVisible());
        QTest::qWait(3500); // the answer comes, and is dropped
        QVERIFY(!console.find(QStringLiteral("receipt-summary")));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(console.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        server.admin({QStringLiteral("delay"), QStringLiteral("0")});
        console.selector->choice = path; // the fake panel hands its choice over once
        console.press(QStringLiteral("matrix-export"));
        QTRY_VERIFY(console.find(QStringLiteral("receipt-summary")));
        QVERIFY(QFile::exists(path));
    }

    // Export… is offered on the matrix, not on the registry, and still works after a visit there.
    void offeredOnTheMatrixOnly()
    {
        DevServer server;
        MatrixConsole console(&server);
        console.openMatrix(server, QString(), false);
        auto *tabs = console.find<VeltrinSegmented>(QStringLiteral("apps-tab"));
        QVERIFY(console.find(QStringLiteral("matrix-export")));
        tabs->choose(0);
        QTRY_VERIFY(console.find(QStringLiteral("registry")));
        QVERIFY(!console.find(QStringLiteral("matrix-export")));
        tabs->choose(1);
        QTRY_VERIFY(console.find(QStringLiteral("matrix-table")));
        console.press(QStringLiteral("matrix-export"));
        QTRY_VERIFY(console.find(QStringLiteral("receipt-summary")));
        QVERIFY(QFile::exists(console.path));
    }

    // A place that cannot be written is reported in the words of the failure, with no receipt.
    void unwritablePlaceIsReported()
    {
        DevServer server;
        MatrixConsole console(&server);
        console.openMatrix(server, QString(), false, QStringLiteral("missing-folder/matrix.csv"));
        const QString path = console.path;

        console.press(QStringLiteral("matrix-export"));
        QTRY_VERIFY(console.find(QStringLiteral("dialog-message")));
        const QString message = console.find<VeltrinLabel>(QStringLiteral("dialog-message"))->text();
        QVERIFY2(message.startsWith(QStringLiteral("Cannot save ") + path), qPrintable(message));
        QVERIFY(!console.find(QStringLiteral("receipt-summary")));
        QTRY_VERIFY(!console.find(QStringLiteral("matrix-export-progress")));
        QVERIFY(console.find<VeltrinButton>(QStringLiteral("matrix-export"))->isActive());
    }
};

QTEST_MAIN(MatrixExportTest)
#include "test_matrix_export.moc"
