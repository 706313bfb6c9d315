/*
 * Runs the generated helper script under /bin/sh against small app bundles in a temporary folder,
 * then checks its exit status, its log and what it leaves on disk. A swap case builds a Layout,
 * and runHelper writes the script into it and passes a process id and the paths as arguments.
 * Status 0 means swapped, 1 means the copy failed and the old bundle is back, 2 means the app
 * never quit. The opener is a recording script, so the tests read which bundle would have been
 * opened instead of launching it.
 */
#include <QtTest>

#include "ReleaseFixture.h"
#include "update/HelperScript.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::update;

namespace {

// Every character a path may hold that a careless script would trip over.
const QString hostile = QStringLiteral("-x a'b\"c$HOME`id`\nd\\e");

// A failing QVERIFY here leaves this function but not its caller: the test is marked failed, yet
// its remaining lines still run.
void writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // The opener and the replacement ditto are started directly by path, so they need the execute
    // bit; the helper itself is handed to /bin/sh as an argument.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Gives an empty string when plutil exits with an error, so comparing the result with "10" also
// proves that the bundle has a readable Info.plist.
QString buildOf(const QString &bundle)
{
    QProcess plutil;
    plutil.start(test::standIns().plutil, {QStringLiteral("-extract"), QStringLiteral("CFBundleVersion"),
                                           QStringLiteral("raw"), QStringLiteral("-o"), QStringLiteral("-"),
                                           bundle + QStringLiteral("/Contents/Info.plist")});
    plutil.waitForFinished();
    return plutil.exitCode() == 0 ? QString::fromUtf8(plutil.readAllStandardOutput()).trimmed() : QString();
}

} // namespace

class HelperScriptTest : public QObject {
    Q_OBJECT

    // A swap laid out in a folder whose every path holds `hostile`.
    struct Layout {
        // Owns the whole tree: it is deleted when the Layout leaves scope, so every check on a
        // path must happen before that.
        QTemporaryDir root;
        // `current` (build 10) and `fresh` (build 11) are bundles, but `previous` is the folder
        // that receives the old bundle under `name`.
        QString base, current, fresh, previous, opener, openedRecord, log, name;
        Layout()
        {
            base = root.filePath(hostile);
            QDir().mkpath(base + QStringLiteral("/Apps"));
            QDir().mkpath(base + QStringLiteral("/update/staging"));
            name = hostile + QStringLiteral(".app");
            current = test::makeBundle(base + QStringLiteral("/Apps"), name,
                                       QStringLiteral("com.veltrin.quorvel"), 10);
            fresh = test::makeBundle(base + QStringLiteral("/update/staging"), name,
                                     QStringLiteral("com.veltrin.quorvel"), 11);
            // Left uncreated on purpose: appThatDoesNotQuitChangesNothing takes its absence as
            // proof that the helper moved nothing.
            previous = base + QStringLiteral("/update/previous");
            opener = base + QStringLiteral("/open ") + hostile;
            openedRecord = base + QStringLiteral("/opened");
            log = base + QStringLiteral("/helper ") + hostile + QStringLiteral(".log");
            // Each argument is recorded with a NUL after it because these paths contain a newline.
            // The file is appended to, so opening twice would show as two entries.
            writeScript(opener, "#!/bin/sh\nprintf '%s\\0' \"$@\" >> " + shellQuoted(openedRecord) + "\n");
        }
        // The record "a\0" splits into "a" and an empty piece, which is dropped; if nothing was
        // opened, the list is empty.
        QStringList opened() const
        {
            const QByteArray record = test::readFile(openedRecord);
            QStringList paths;
            for (const QByteArray &path : record.split('\0'))
                if (!path.isEmpty())
                    paths << QString::fromUtf8(path);
            return paths;
        }
    };

    // Runs the helper to its end; its exit status.
    int runHelper(const Layout &layout, const ToolPaths &tools, qint64 pid, int probes, int timeoutMs = 30000)
    {
        const QString script = layout.base + QStringLiteral("/helper.sh");
        // The number of probes becomes part of the script text, while the process id and the paths
        // arrive as arguments, in the order given below.
        writeScript(script, helperScript(tools, probes));
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script, QString::number(pid), layout.current, layout.fresh,
                                             layout.previous, layout.opener, layout.log});
        // The value -1 matches none of the statuses the tests expect, and destroying `sh` on
        // return kills a script that still runs.
        if (!sh.waitForFinished(timeoutMs))
            return -1;
        return sh.exitCode();
    }

private slots:
    void initTestCase() { QVERIFY(QFileInfo(test::standIns().ditto).isExecutable()); }

    void scriptIsShellcheckClean()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("shellcheck")).isEmpty())
            QSKIP("shellcheck is not installed");
        QProcess check;
        check.start(QStringLiteral("shellcheck"),
                    {QStringLiteral("-s"), QStringLiteral("sh"), QStringLiteral("-")});
        check.write(helperScript(ToolPaths::platform()));
        // The script goes in through standard input; without this end of input shellcheck would
        // keep reading until the wait gives up.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished());
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }

    void swapsAndOpensTheNewBundle()
    {
        Layout layout;
        // An earlier update's leftover is replaced.
        test::makeBundle(layout.previous, layout.name, QStringLiteral("com.veltrin.quorvel"), 9);
        // A full wait of 600 probes would take 60 s, longer than the 30 s runHelper allows, so
        // status 0 also shows that the helper did not wait for a process that had ended.
        QCOMPARE(runHelper(layout, test::standIns(), test::endedProcessId(), 600), 0);
        QCOMPARE(buildOf(layout.current), QStringLiteral("11"));
        QCOMPARE(buildOf(layout.previous + u'/' + layout.name), QStringLiteral("10"));
        QVERIFY(!QFile::exists(layout.fresh));
        QCOMPARE(layout.opened(), QStringList{layout.current});
        const QString log = QString::fromUtf8(test::readFile(layout.log));
        QVERIFY2(log.contains(QStringLiteral(" helper start pid=")) &&
                     log.contains(QStringLiteral(" cur=") + layout.current + QStringLiteral(" new=") +
                                  layout.fresh),
                 qPrintable(log));
        QVERIFY(log.startsWith(QStringLiteral("== ")));
        QVERIFY(log.endsWith(QStringLiteral("swapped; opening\n== done\n")));
        // Nothing was created outside the layout's folder by a misread path.
        QCOMPARE(QDir(layout.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{hostile});
    }

    void failedCopyRestoresTheCurrentBundle_data()
    {
        QTest::addColumn<QByteArray>("ditto");
        QTest::addColumn<QString>("reason");
        // The first row fails by its exit status after writing part of the target ($2); the second
        // exits with 0, so only a look at the copy itself can reveal the failure.
        QTest::newRow("copy fails half way")
            << QByteArray("#!/bin/sh\nmkdir -p \"$2/Contents\" && echo half > \"$2/Contents/half\"\nexit 1\n")
            << "ditto failed";
        QTest::newRow("copy without Info.plist")
            << QByteArray("#!/bin/sh\nmkdir -p \"$2/Contents/MacOS\"\nexit 0\n")
            << "the copy has no Info.plist";
    }

    void failedCopyRestoresTheCurrentBundle()
    {
        QFETCH(QByteArray, ditto);
        QFETCH(QString, reason);
        Layout layout;
        ToolPaths tools = test::standIns();
        // The tool's own path is hostile too, so the script has to quote its commands as well as
        // its arguments.
        tools.ditto = layout.base + QStringLiteral("/ditto ") + hostile;
        writeScript(tools.ditto, ditto);
        QCOMPARE(runHelper(layout, tools, test::endedProcessId(), 600), 1);
        QCOMPARE(buildOf(layout.current), QStringLiteral("10"));
        // This file would survive if the old bundle were merged into the half copy instead of
        // replacing it.
        QVERIFY(!QFile::exists(layout.current + QStringLiteral("/Contents/half")));
        QVERIFY(!QFile::exists(layout.previous + u'/' + layout.name));
        QCOMPARE(layout.opened(), QStringList{layout.current});
        QVERIFY(QString::fromUtf8(test::readFile(layout.log))
                    .endsWith(QStringLiteral("restoring the previous app: ") + reason + u'\n'));
    }

    void appThatDoesNotQuitChangesNothing()
    {
        Layout layout;
        QProcess app;
        app.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(app.waitForStarted());
        // Five probes 0.1 s apart keep this to about half a second. The "60 s" expected in the log
        // below is fixed text and does not follow the number of probes.
        QCOMPARE(runHelper(layout, test::standIns(), app.processId(), 5), 2);
        app.kill();
        app.waitForFinished();
        QCOMPARE(buildOf(layout.current), QStringLiteral("10"));
        QCOMPARE(buildOf(layout.fresh), QStringLiteral("11"));
        QVERIFY(!QFile::exists(layout.previous));
        QCOMPARE(layout.opened(), QStringList());
        QVERIFY(QString::fromUtf8(test::readFile(layout.log))
                    .endsWith(QStringLiteral("app still running after 60 s; nothing changed\n")));
    }

    // The real wait, once: 600 probes 0.1 s apart.
    void waitsSixtySecondsForTheApp()
    {
        Layout layout;
        QProcess app;
        // Sleeps past the 72 s limit checked below, so the process is alive for the entire wait.
        // The 90 s passed to runHelper is needed because its default of 30 s would return -1.
        app.start(QStringLiteral("/bin/sleep"), {QStringLiteral("75")});
        QVERIFY(app.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runHelper(layout, test::standIns(), app.processId(), 600, 90000), 2);
        const qint64 waited = clock.elapsed();
        app.kill();
        app.waitForFinished();
        // 600 probes of 0.1 s give the lower bound; the 12 s above it allow 20 ms per probe for
        // running the commands.
        QVERIFY2(waited >= 60000 && waited < 72000, qPrintable(QString::number(waited)));
        QCOMPARE(buildOf(layout.current), QStringLiteral("10"));
    }
};

QTEST_GUILESS_MAIN(HelperScriptTest)
#include "test_helper_script.moc"
