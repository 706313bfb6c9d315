/*
 * Checks how the updater finds the bundle around the running executable, whether that place allows
 * an update, and which folder update files go to. Two tables pair a path with the bundle path or
 * the sentence expected for it. The two folder tests work on real temporary directories, so their
 * outcome comes from actual file permissions.
 */
#include <QtTest>

#include "update/InstallLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        QTest::newRow(".app without Contents") << "/opt/Quorvel.app/MacOS/Quorvel"
                                               << "";
        // The path stops right at Contents, so there is nothing below it that could be an
        // executable inside the bundle.
        QTest::newRow(".app with only Contents after it") << "/opt/Quorvel.app/Contents"
                                                          << "";
        QTest::newRow("last .app counts") << "/x/Outer.app/Contents/Inner.app/Contents/MacOS/Q"
                                          << "/x/Outer.app/Contents/Inner.app";
        // Tool.app is the last .app and is followed by MacOS, so the answer is none. The search
        // must not fall back to Outer.app, which does have Contents after it.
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
        // An empty table cell has to become nullopt here, because "no bundle" and "a bundle with
        // an empty path" are different inputs.
        const auto path = appPath.isEmpty() ? std::nullopt : std::optional(appPath);
        QCOMPARE(installLocationProblem(path, 4242).value_or(QString()), problem);
    }

    void writableFolderHasNoProblemAndKeepsNoProbe()
    {
        QTemporaryDir dir;
        // Quorvel.app is never created, so the answer rests on the folder that would hold it.
        QCOMPARE(installLocationProblem(dir.filePath(QStringLiteral("Quorvel.app")), 4242), std::nullopt);
        // Hidden entries are listed too, or a leftover dot file would go unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void unwritableFolderIsAProblem()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        // Read and execute without write: the folder can be entered and listed, but nothing can be
        // created in it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto problem = installLocationProblem(dir.filePath(QStringLiteral("Quorvel.app")), 4242);
        // Write permission comes back before the comparison, since a failing QCOMPARE returns at
        // once and would leave the folder read-only.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(problem.value_or(QString()),
                 QStringLiteral("Move Quorvel to Applications first, then open it from there."));
    }

    void updateDirUnderHome()
    {
        // The space in the home path must come through unescaped. HOME stays changed for the rest
        // of the process, so a slot added after this one would see it.
        qputenv("HOME", "/home/some one");
        QCOMPARE(updateDirFor(QStringLiteral("com.veltrin.quorvel")),
                 QStringLiteral("/home/some one/Library/Application Support/com.veltrin.quorvel/update"));
    }
};

QTEST_GUILESS_MAIN(InstallLocationTest)
#include "test_install_location.moc"
