/*
 * Checks how the updater finds the app bundle it runs from, whether that bundle's folder can take
 * an update, and where update data is kept. A path is first derived from the executable, then
 * judged by trying a probe in the folder around the bundle; nullopt means that there is no bundle,
 * or no problem. The probe tests work in temporary directories and look at both the answer and
 * what is left on disk. One of them changes the effective user for a moment, and another sets HOME
 * for the whole process.
 */
#include <QtTest>

#include "update/InstallLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as empty, so comparing with "keep me" fails for a lost file
// as well as for a changed one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

#include <unistd.h>

using namespace quorvel::update;

class InstallLocationTest : public QObject {
    Q_OBJECT

private slots:
    void appPath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("bundle"); // empty: none

        QTest::newRow("bundle") << "/Applications/Quorvel.app/Contents/MacOS/Quorvel"
                                << "/Applications/Quorvel.app";
        QTest::newRow("no .app") << "/usr/local/bin/quorvel"
                                 << "";
        // Contents has to come directly after the .app folder for it to count as a bundle.
        QTest::newRow(".app without Contents") << "/opt/Quorvel.app/MacOS/Quorvel"
                                               << "";
        // Something must follow Contents; a path that ends there names no executable inside the
        // bundle.
        QTest::newRow(".app with only Contents after it") << "/opt/Quorvel.app/Contents"
                                                          << "";
        QTest::newRow("last .app counts") << "/x/Outer.app/Contents/Inner.app/Contents/MacOS/Q"
                                          << "/x/Outer.app/Contents/Inner.app";
        // Tool.app is the last .app and lacks Contents, so the answer is none. The search does not
        // fall back to Outer.app, although that one would fit.
        QTest::newRow("last .app without Contents, earlier one with")
            << "/x/Outer.app/Contents/Helpers/Tool.app/MacOS/Tool"
            << "";
    }

    void appPath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, bundle);
        QCOMPARE(appPathFromExecutable(executable).value_or(QString()), bundle);
    }

    void locationProblems_data()
    {
        QTest::addColumn<QString>("appPath"); // empty: none
        QTest::addColumn<QString>("problem");

        const QString move = QStringLiteral("Move Quorvel to Applications first, then open it from there.");
        QTest::newRow("not a bundle")
            << ""
            << "This copy of Quorvel is not running from an app bundle, so it cannot update itself.";
        QTest::newRow("disk image") << "/Volumes/Quorvel/Quorvel.app" << move;
        QTest::newRow("translocated") << "/private/var/folders/x/AppTranslocation/1/d/Quorvel.app" << move;
        QTest::newRow("folder missing") << "/nonexistent-folder-for-tests/Quorvel.app" << move;
    }

    void locationProblems()
    {
        QFETCH(QString, appPath);
        QFETCH(QString, problem);
        // An empty column stands for nullopt, the value appPathFromExecutable gives for a program
        // outside a bundle.
        const auto path = appPath.isEmpty() ? std::nullopt : std::optional(appPath);
        QCOMPARE(installLocationProblem(path, probeNameFor(4242)).value_or(QString()), problem);
    }

    void writableFolderHasNoProblemAndKeepsNoProbe()
    {
        QTemporaryDir dir;
        QCOMPARE(installLocationProblem(dir.filePath(QStringLiteral("Quorvel.app")), probeNameFor(4242)),
                 std::nullopt);
        // The probe's name starts with a dot, so without QDir::Hidden a leftover would go unseen
        // and the check would pass for nothing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The fixed part ".veltrin-update-probe-4242-" has 27 characters, so a size of 43 leaves 16
    // that vary. Two calls with the same number must still differ, so the name cannot be told from
    // the number alone.
    void probeNamesDiffer()
    {
        const QString name = probeNameFor(4242);
        QVERIFY2(name.startsWith(QStringLiteral(".veltrin-update-probe-4242-")) && name.size() == 43,
                 qPrintable(name));
        QVERIFY(probeNameFor(4242) != name);
    }

    // Something planted under the probe's name is left exactly as it was.
    void plantedProbeIsNeitherFollowedNorRemoved_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file") << "link to file";
        QTest::newRow("link to nothing yet") << "link to nothing";
        QTest::newRow("file") << "file";
    }

    void plantedProbeIsNeitherFollowedNorRemoved()
    {
        QFETCH(QString, planted);
        QTemporaryDir dir;
        const QString probe = dir.filePath(QStringLiteral(".probe"));
        const QString victim = dir.filePath(QStringLiteral("victim"));
        // For "file" the content goes to the probe's own path. For "link to file" it goes to the
        // victim, which the probe then links to. For "link to nothing" no file is written, so the
        // link dangles.
        if (planted == QStringLiteral("file") || planted == QStringLiteral("link to file")) {
            QFile file(planted == QStringLiteral("file") ? probe : victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        if (planted != QStringLiteral("file"))
            QVERIFY(QFile::link(victim, probe));

        // A name already taken is reported as a problem with the folder, even though the folder
        // itself is writable.
        QCOMPARE(installLocationProblem(dir.filePath(QStringLiteral("Quorvel.app")), QStringLiteral(".probe"))
                     .value_or(QString()),
                 QStringLiteral("Move Quorvel to Applications first, then open it from there."));
        if (planted == QStringLiteral("file")) {
            QCOMPARE(contentOf(probe), QByteArray("keep me"));
        } else {
            QCOMPARE(QFileInfo(probe).symLinkTarget(), victim);
            // For the dangling link the victim must still be missing: creating the probe through
            // the link would have brought it into being.
            QCOMPARE(QFileInfo::exists(victim), planted == QStringLiteral("link to file"));
            if (QFileInfo::exists(victim))
                QCOMPARE(contentOf(victim), QByteArray("keep me"));
        }
    }

    // Runs also as the superuser, whom permissions do not bind: the probe then runs as
    // nobody for the while.
    void unwritableFolderIsAProblem()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Apps"));
        QVERIFY(QDir().mkdir(folder));
        const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(folder, readOnly));
        // QTemporaryDir makes its directory for the owner alone. Others need read and execute
        // rights on it, or the probe running as nobody would fail at the parent and never reach
        // the read-only folder.
        QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner));
        const bool superuser = ::geteuid() == 0;
        // Only the effective user changes. The real one stays the superuser, which is what allows
        // the way back below.
        if (superuser)
            QCOMPARE(::seteuid(65534), 0);
        const auto problem =
            installLocationProblem(folder + QStringLiteral("/Quorvel.app"), probeNameFor(4242));
        // The user is restored before the result is compared, because a failing QCOMPARE returns
        // at once and would leave later tests running as nobody.
        if (superuser)
            QCOMPARE(::seteuid(0), 0);
        // Write permission also returns before the checks, so that the temporary directory can be
        // cleared away even if one of them fails.
        QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
        QCOMPARE(problem.value_or(QString()),
                 QStringLiteral("Move Quorvel to Applications first, then open it from there."));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void updateDirUnderHome()
    {
        // This holds for the whole process and is not undone, so a test slot added after this one
        // would see the same HOME. The blank in the path must come through unescaped.
        qputenv("HOME", "/home/some one");
        QCOMPARE(updateDirFor(QStringLiteral("com.veltrin.quorvel")),
                 QStringLiteral("/home/some one/Library/Application Support/com.veltrin.quorvel/update"));
    }
};

QTEST_GUILESS_MAIN(InstallLocationTest)
#include "test_install_location.moc"
