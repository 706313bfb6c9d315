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

// A path as the helper writes it into its log.
QString escaped(const QString &path)
{
    // Doubling the backslash keeps the result unambiguous: a newline becomes \x0a, while a path
    // that really holds those four characters shows \\x0a.
    QString text;
    for (const QChar c : path) {
        if (c == u'\\')
            text += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

void writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A failed QVERIFY here marks the test as failed but returns only from this function, so the
    // caller still runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    // Closed before the mode is set and the script is used, so the whole text is on disk when it
    // is started.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QString buildOf(const QString &bundle)
{
    QProcess plutil;
    plutil.start(test::standIns().plutil, {QStringLiteral("-extract"), QStringLiteral("CFBundleVersion"),
                                           QStringLiteral("raw"), QStringLiteral("-o"), QStringLiteral("-"),
                                           bundle + QStringLiteral("/Contents/Info.plist")});
    plutil.waitForFinished();
    // An unreadable or missing Info.plist gives an empty string, which equals no build number a
    // test expects.
    return plutil.exitCode() == 0 ? QString::fromUtf8(plutil.readAllStandardOutput()).trimmed() : QString();
}

} // namespace

class HelperScriptTest : public QObject {
    Q_OBJECT

    // A swap laid out in a folder whose every path holds `hostile`.
    struct Layout {
        // Deletes the whole tree when the Layout goes out of scope, so a test's files last as long
        // as its Layout.
        QTemporaryDir root;
        QString base, current, fresh, previous, opener, openedRecord, log, name, launches;
        Layout()
        {
            base = root.filePath(hostile);
            QDir().mkpath(base + QStringLiteral("/Apps"));
            QDir().mkpath(base + QStringLiteral("/update/staging"));
            // Both bundles have the same name, because the swap keeps the name at the install path
            // and below `previous`.
            name = hostile + QStringLiteral(".app");
            // Both executables append to this one file, so the number found there tells which
            // build was started.
            launches = base + QStringLiteral("/launches");
            current = test::makeBundle(base + QStringLiteral("/Apps"), name,
                                       QStringLiteral("com.veltrin.quorvel"), 10, launches);
            fresh = test::makeBundle(base + QStringLiteral("/update/staging"), name,
                                     QStringLiteral("com.veltrin.quorvel"), 11, launches);
            previous = base + QStringLiteral("/update/previous");
            opener = base + QStringLiteral("/open ") + hostile;
            openedRecord = base + QStringLiteral("/opened");
            log = base + QStringLiteral("/helper ") + hostile + QStringLiteral(".log");
            // The opener only records its arguments. Each is ended by a zero byte, since the paths
            // hold newlines and a line-based record could not be split again.
            writeScript(opener, "#!/bin/sh\nprintf '%s\\0' \"$@\" >> " + shellQuoted(openedRecord) + "\n");
        }
        QStringList opened() const
        {
            const QByteArray record = test::readFile(openedRecord);
            QStringList paths;
            // The record ends in a zero byte, so the last piece is empty and is skipped. A missing
            // record gives an empty list: nothing was opened.
            for (const QByteArray &path : record.split('\0'))
                if (!path.isEmpty())
                    paths << QString::fromUtf8(path);
            return paths;
        }
        // The build the bundle at the install path reports when started, 0 when none starts.
        int startedBuild() const
        {
            // The executable appends, so an earlier start would otherwise leave its number in
            // front of this one.
            QFile::remove(launches);
            if (test::runTool(current + QStringLiteral("/Contents/MacOS/Quorvel"), {}) != 0)
                return 0;
            return test::readFile(launches).trimmed().toInt();
        }
        // Every bundle below the layout's folder, wherever it is.
        QStringList bundles() const
        {
            QStringList found;
            // Hidden folders are searched as well, so a copy the helper left under a dotted name
            // would show up. A folder counts only with an Info.plist, so a copy that never got one
            // is not listed.
            QDirIterator it(base, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (QFileInfo::exists(path + QStringLiteral("/Contents/Info.plist")))
                    found << path;
            }
            found.sort();
            return found;
        }
    };

    // Runs the helper to its end; its exit status, -9 when it was killed.
    int runHelper(const Layout &layout, const ToolPaths &tools, qint64 pid, int probes, int timeoutMs = 30000,
                  const QByteArray &script = {}, const QProcessEnvironment &environment = {})
    {
        // A script passed in is used as it is, and `tools` and `probes` then have no effect. An
        // empty environment means the test's own is inherited.
        const QString path = layout.base + QStringLiteral("/helper.sh");
        writeScript(path, script.isEmpty() ? helperScript(tools, probes) : script);
        QProcess sh;
        if (!environment.isEmpty())
            sh.setProcessEnvironment(environment);
        // The helper takes its arguments by position: process id, installed bundle, staged bundle,
        // folder for the previous one, opener and log.
        sh.start(QStringLiteral("/bin/sh"), {path, QString::number(pid), layout.current, layout.fresh,
                                             layout.previous, layout.opener, layout.log});
        // -1 stands for a helper that did not finish in time; it is none of the statuses the tests
        // expect.
        if (!sh.waitForFinished(timeoutMs))
            return -1;
        // Qt reports an end by a signal as a crash, so any signal that kills the shell gives -9.
        if (sh.exitStatus() == QProcess::CrashExit)
            return -9;
        return sh.exitCode();
    }

private slots:
    void initTestCase() { QVERIFY(QFileInfo(test::standIns().ditto).isExecutable()); }

    void scriptIsShellcheckClean()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("shellcheck")).isEmpty(),
                 "shellcheck is missing: scripts/install-deps.sh installs it");
        QProcess check;
        // "-s sh" checks against plain POSIX sh, and "-" reads the script from standard input.
        check.start(QStringLiteral("shellcheck"),
                    {QStringLiteral("-s"), QStringLiteral("sh"), QStringLiteral("-")});
        check.write(helperScript(ToolPaths::platform()));
        // shellcheck reads until its input ends, so without this it would keep waiting.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished());
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }

    void swapsAndOpensTheNewBundle()
    {
        Layout layout;
        // An earlier update's leftover is replaced.
        test::makeBundle(layout.previous, layout.name, QStringLiteral("com.veltrin.quorvel"), 9);
        // The process id belongs to a process that has ended, so the helper has nothing to wait
        // for, whatever the number of probes.
        QCOMPARE(runHelper(layout, test::standIns(), test::endedProcessId(), 600), 0);
        QCOMPARE(buildOf(layout.current), QStringLiteral("11"));
        // The installed build 10 has taken the place of the leftover build 9.
        QCOMPARE(buildOf(layout.previous + u'/' + layout.name), QStringLiteral("10"));
        QVERIFY(!QFile::exists(layout.fresh));
        QCOMPARE(layout.opened(), QStringList{layout.current});
        const QString log = QString::fromUtf8(test::readFile(layout.log));
        // The paths are written escaped: the newline in them cannot start a line of its own.
        QVERIFY2(log.startsWith(QStringLiteral("== ")) &&
                     log.section(u'\n', 0, 0)
                         .endsWith(QStringLiteral(" cur=") + escaped(layout.current) +
                                   QStringLiteral(" new=") + escaped(layout.fresh)),
                 qPrintable(log));
        QVERIFY(log.section(u'\n', 0, 0).contains(QStringLiteral(" helper start pid=")));
        QVERIFY(log.endsWith(
            QStringLiteral("copied and checked\nnew app in place\nswapped; opening\n== done\n")));
        // The start line, three steps and the closing line make five. An unescaped newline from
        // one of the paths would raise the count.
        QCOMPARE(log.count(u'\n'), 5);
        // Nothing was created outside the layout's folder by a misread path, and no copy
        // was left beside the bundle.
        QCOMPARE(QDir(layout.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{hostile});
        QCOMPARE(layout.bundles(), (QStringList{layout.current, layout.previous + u'/' + layout.name}));
    }

    // Whatever the console's PATH holds, the helper runs its tools by absolute path.
    void runsNoToolFromThePath()
    {
        Layout layout;
        const QString fakes = layout.base + QStringLiteral("/fake bin");
        const QString record = layout.base + QStringLiteral("/ran from the path");
        QDir().mkpath(fakes);
        // Each fake records its name and fails, so a tool taken from the PATH would show in the
        // record and could also spoil the swap.
        for (const char *tool : {"rm", "mv", "mkdir", "sleep", "date", "awk", "cp", "printf", "kill", "cat",
                                 "sed", "od", "ln", "chmod", "ditto", "codesign", "xattr", "open"})
            writeScript(fakes + u'/' + QLatin1String(tool),
                        "#!/bin/sh\necho \"$0\" >> " + shellQuoted(record) + "\nexit 1\n");
        QProcessEnvironment environment;
        // PATH is the only variable the helper gets, so it also has to manage without the others,
        // such as HOME.
        environment.insert(QStringLiteral("PATH"), fakes);
        QCOMPARE(runHelper(layout, test::standIns(), test::endedProcessId(), 600, 30000, {}, environment), 0);
        // No fake ran, so the file does not exist and reads as empty.
        QCOMPARE(test::readFile(record), QByteArray());
        QCOMPARE(buildOf(layout.current), QStringLiteral("11"));
    }

    void failedCopyChangesNothing_data()
    {
        // Each row replaces ditto with a script that gets `$1` as source and `$2` as target. The
        // first fails after writing a part, the second reports success for a copy without
        // Info.plist, and the third copies properly and then alters a file whose digest is
        // recorded.
        QTest::addColumn<QByteArray>("ditto");
        QTest::addColumn<QString>("reason");
        QTest::newRow("copy fails half way")
            << QByteArray("#!/bin/sh\nmkdir -p \"$2/Contents\" && echo half > \"$2/Contents/half\"\nexit 1\n")
            << "ditto failed";
        QTest::newRow("copy without Info.plist")
            << QByteArray("#!/bin/sh\nmkdir -p \"$2/Contents/MacOS\"\nexit 0\n")
            << "the copy has no Info.plist";
        // The staged bundle was changed after the console checked it.
        QTest::newRow("copy fails its signature")
            << QByteArray("#!/bin/sh\n" + shellQuoted(test::standIns().ditto) +
                          " \"$1\" \"$2\" && echo changed >> \"$2/Contents/Resources/notes.txt\"\n")
            << "the copy failed its signature check";
    }

    void failedCopyChangesNothing()
    {
        QFETCH(QByteArray, ditto);
        QFETCH(QString, reason);
        Layout layout;
        ToolPaths tools = test::standIns();
        // The tool's own path holds the difficult characters too, so the script must quote the
        // commands it runs as well as its arguments.
        tools.ditto = layout.base + QStringLiteral("/ditto ") + hostile;
        writeScript(tools.ditto, ditto);
        QCOMPARE(runHelper(layout, tools, test::endedProcessId(), 600), 1);
        QCOMPARE(layout.startedBuild(), 10);
        QVERIFY(!QFile::exists(layout.current + QStringLiteral("/Contents/half")));
        QVERIFY(!QFile::exists(layout.previous + u'/' + layout.name));
        // The old app is opened again although the swap failed: it had already quit for the
        // update.
        QCOMPARE(layout.opened(), QStringList{layout.current});
        // The staged bundle is kept, and no part of the failed copy remains as a bundle.
        QCOMPARE(layout.bundles(), (QStringList{layout.current, layout.fresh}));
        // Lists everything beside the installed app, which also catches a partial copy without
        // Info.plist that bundles() would miss.
        QCOMPARE(QDir(layout.base + QStringLiteral("/Apps"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{layout.name});
        QVERIFY(QString::fromUtf8(test::readFile(layout.log))
                    .endsWith(reason + QStringLiteral("; nothing changed\n")));
    }

    // The helper dies at each point of its work (power loss, a killed session); the next
    // helper that starts finishes or undoes that swap before its own.
    void interruptedSwapIsRepairedByTheNextHelper_data()
    {
        // The rows follow the order of the helper's work. Up to the first rename the installed
        // build is 10, between the two renames there is none, and after the second it is 11.
        QTest::addColumn<QByteArray>("killBefore"); // a line of the script; empty: in the copy
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<int>("buildAfterKill"); // 0: no bundle at the install path

        // The kill comes before the waiting starts, so nothing has been copied or moved.
        QTest::newRow("before anything") << QByteArray("probes=0\n") << QByteArray("KILL") << 10;
        QTest::newRow("in the middle of the copy") << QByteArray() << QByteArray("KILL") << 10;
        QTest::newRow("copy checked and set aside")
            << QByteArray("if ! /bin/mv -- \"$cur\" \"$outgoing\"; then\n") << QByteArray("KILL") << 10;
        // The one instant between the two renames: nothing at the install path until the
        // next helper puts the checked copy there.
        QTest::newRow("installed app moved aside")
            << QByteArray("if ! /bin/mv -- \"$ready\" \"$cur\"; then\n") << QByteArray("KILL") << 0;
        QTest::newRow("new app in place")
            << QByteArray("keep_outgoing\n/bin/rm -rf -- \"$new\"\n") << QByteArray("KILL") << 11;
        QTest::newRow("keeping the previous app")
            << QByteArray("  if ! /bin/mv -- \"$outgoing\" \"$prev/$name\"; then\n") << QByteArray("KILL")
            << 11;
        QTest::newRow("previous app kept")
            << QByteArray("/bin/rm -rf -- \"$new\"\nsay \"swapped; opening\"\n") << QByteArray("KILL") << 11;
        QTest::newRow("before opening")
            << QByteArray("\"$opener\" \"$cur\"\nsay \"== done\"\n") << QByteArray("KILL") << 11;
        // A logout's hang-up and terminate signals do not stop it at all.
        QTest::newRow("terminated in the copy") << QByteArray() << QByteArray("TERM") << 11;
        QTest::newRow("hung up in the copy") << QByteArray() << QByteArray("HUP") << 11;
    }

    void interruptedSwapIsRepairedByTheNextHelper()
    {
        QFETCH(QByteArray, killBefore);
        QFETCH(QByteArray, signal);
        QFETCH(int, buildAfterKill);
        Layout layout;
        ToolPaths tools = test::standIns();
        QByteArray script = helperScript(tools, 600);
        if (killBefore.isEmpty()) {
            // Half a copy, then the signal, then the rest of the copy for a helper that lives on.
            tools.ditto = layout.base + QStringLiteral("/ditto");
            writeScript(tools.ditto, "#!/bin/sh\nmkdir -p \"$2/Contents\" && cp \"$1/Contents/Info.plist\" "
                                     "\"$2/Contents/\"\nkill -" +
                                         signal + " $PPID\nsleep 0.2\nrm -rf \"$2\"\nexec " +
                                         shellQuoted(test::standIns().ditto) + " \"$1\" \"$2\"\n");
            // Built again because the first text still names the ordinary ditto.
            script = helperScript(tools, 600);
        } else {
            // The marker must occur exactly once. If it were missing, replace() would change
            // nothing and the helper would finish undisturbed; if it occurred twice, the point of
            // the kill would be unclear.
            QCOMPARE(script.count(killBefore), 1);
            // `$$` is the helper's own shell, so with KILL it dies right before the marked line,
            // which never runs.
            script.replace(killBefore, "kill -" + signal + " $$\n" + killBefore);
        }
        // The status is not compared, because it differs between rows: killed helpers give -9,
        // while those that ignore the signal carry on. What is left on disk decides.
        runHelper(layout, tools, test::endedProcessId(), 600, 30000, script);
        if (buildAfterKill == 0)
            QVERIFY(!QFileInfo::exists(layout.current));
        else
            QCOMPARE(layout.startedBuild(), buildAfterKill);

        // The next update stages build 12; its helper first repairs what it finds.
        QDir(layout.fresh).removeRecursively();
        // Takes the place of whatever is left of the staged build 11, at the same path, so the
        // helper gets the same arguments as before.
        test::makeBundle(QFileInfo(layout.fresh).path(), layout.name, QStringLiteral("com.veltrin.quorvel"),
                         12, layout.launches);
        QCOMPARE(runHelper(layout, test::standIns(), test::endedProcessId(), 600), 0);
        QCOMPARE(layout.startedBuild(), 12);
        // The previous app is the one the repair left installed. Killed at 10, the repair keeps
        // 10. Killed between the renames, it puts the checked build 11 in place, so 0 becomes 11.
        // Killed at 11, it stays 11.
        QCOMPARE(buildOf(layout.previous + u'/' + layout.name),
                 QString::number(buildAfterKill == 0 ? 11 : buildAfterKill));
        QCOMPARE(layout.bundles(), (QStringList{layout.current, layout.previous + u'/' + layout.name}));
        // Only the last entry is compared, because the first helper may have opened the app as
        // well.
        QCOMPARE(layout.opened().value(layout.opened().size() - 1), layout.current);
    }

    void appThatDoesNotQuitChangesNothing()
    {
        Layout layout;
        QProcess app;
        // Stands in for a console that does not quit; it lasts far longer than the five probes.
        app.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(app.waitForStarted());
        QCOMPARE(runHelper(layout, test::standIns(), app.processId(), 5), 2);
        app.kill();
        app.waitForFinished();
        QCOMPARE(buildOf(layout.current), QStringLiteral("10"));
        QCOMPARE(buildOf(layout.fresh), QStringLiteral("11"));
        QVERIFY(!QFile::exists(layout.previous));
        // The app is still running, so unlike after a failed copy it is not opened again.
        QCOMPARE(layout.opened(), QStringList());
        // The message is fixed text: it names 60 s although five probes 0.1 s apart take about
        // half a second.
        QVERIFY(QString::fromUtf8(test::readFile(layout.log))
                    .endsWith(QStringLiteral("app still running after 60 s; nothing changed\n")));
    }

    // The real wait, once: 600 probes 0.1 s apart.
    void waitsSixtySecondsForTheApp()
    {
        Layout layout;
        QProcess app;
        // 75 s is longer than the accepted 72 s, so the process cannot end by itself within the
        // time the test allows.
        app.start(QStringLiteral("/bin/sleep"), {QStringLiteral("75")});
        QVERIFY(app.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // The limit of 90 s leaves the helper room to give up by itself; runHelper() would return
        // -1 otherwise.
        QCOMPARE(runHelper(layout, test::standIns(), app.processId(), 600, 90000), 2);
        const qint64 waited = clock.elapsed();
        app.kill();
        app.waitForFinished();
        // 600 probes of 0.1 s give the lower bound of 60 s. The 12 s above it allow for the time
        // the probes themselves take.
        QVERIFY2(waited >= 60000 && waited < 72000, qPrintable(QString::number(waited)));
        QCOMPARE(buildOf(layout.current), QStringLiteral("10"));
    }
};

QTEST_GUILESS_MAIN(HelperScriptTest)
#include "test_helper_script.moc"
