#include <QtTest>

#include "ReleaseFixture.h"
#include "ReleaseHost.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace quorvel;
using quorvel::release::ReleaseHost;

namespace {

const QString bundleId = QStringLiteral("com.veltrin.quorvel");

// Turns a verification into one comparable string: exit code 0 gives "(valid)", anything else
// gives what the tool wrote to its error stream, without the trailing newline.
QString codesignVerify(const QString &bundle)
{
    QByteArray errors;
    const int status = test::runTool(
        test::standIns().codesign,
        {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"), bundle}, &errors);
    return status == 0 ? QStringLiteral("(valid)") : QString::fromUtf8(errors).trimmed();
}

// Replaces the whole content. The file is closed on return, so a tool started next sees all the
// bytes. A failed open marks the test as failed but returns from this helper only, and the caller
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class StandInsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFileInfo(test::standIns().codesign).isExecutable()); }

    // Links to a file are entries of their own: a change of the file is caught whichever
    // of them the listing gives last.
    void digestsKeepLinksAndTargetsApart()
    {
        QTemporaryDir parent;
        const QString bundle = test::makeBundle(parent.path(), QStringLiteral("Quorvel.app"), bundleId, 11);
        const QString resources = bundle + QStringLiteral("/Contents/Resources");
        // The names sort before and after notes.txt and current.txt, so a record that merged links
        // with their target would be caught in either order.
        for (const char *name : {"a", "m", "z", "0", "link-1", "link-2", "zz-last"})
            QVERIFY(QFile::link(QStringLiteral("notes.txt"), resources + u'/' + QLatin1String(name)));
        // The links were added after makeBundle, so the bundle is signed again to bring them into
        // the record.
        QCOMPARE(
            test::runTool(test::standIns().codesign, {QStringLiteral("--sign"), QStringLiteral("-"), bundle}),
            0);
        const QString record = QString::fromUtf8(
            test::readFile(bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources")));
        for (const char *name :
             {"a", "m", "z", "0", "link-1", "link-2", "zz-last", "current.txt", "notes.txt"})
            QVERIFY2(record.contains(QStringLiteral("  Contents/Resources/") + QLatin1String(name) + u'\n'),
                     qPrintable(record));
        QCOMPARE(codesignVerify(bundle), QStringLiteral("(valid)"));
        // The links still point to the same name, so their own entries stay valid and notes.txt is
        // the one reported.
        writeFile(resources + QStringLiteral("/notes.txt"), "changed\n");
        QCOMPARE(codesignVerify(bundle),
                 bundle + QStringLiteral(": a file was changed: Contents/Resources/notes.txt"));
    }

    void digestsRefuseALinkOutOfTheBundle_data()
    {
        QTest::addColumn<QString>("target");
        // Seen from Contents/MacOS, three steps up leave the bundle and reach the folder that
        // holds it.
        QTest::newRow("climbing out") << "../../../outside";
        QTest::newRow("absolute") << "/etc/hostname";
    }

    void digestsRefuseALinkOutOfTheBundle()
    {
        QFETCH(QString, target);
        QTemporaryDir parent;
        const QString bundle = test::makeBundle(parent.path(), QStringLiteral("Quorvel.app"), bundleId, 11);
        const QString link = bundle + QStringLiteral("/Contents/MacOS/x");
        // The target needn't exist: a link can be made to a missing path, and it is where the link
        // points that counts.
        QVERIFY(QFile::link(target, link));
        QByteArray errors;
        QCOMPARE(test::runTool(test::standIns().codesign,
                               {QStringLiteral("--sign"), QStringLiteral("-"), bundle}, &errors),
                 1);
        QVERIFY2(errors.contains("the link Contents/MacOS/x points outside the bundle"), errors.constData());

        // A record that lists the link as it is still does not make it acceptable.
        const QByteArray digest =
            QCryptographicHash::hash("symlink:" + target.toUtf8(), QCryptographicHash::Sha256).toHex();
        QFile record(bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources"));
        // Appending keeps the lines that makeBundle recorded, which leaves the link as the sole
        // thing to object to.
        QVERIFY(record.open(QIODevice::Append));
        record.write(digest + "  Contents/MacOS/x\n");
        // `record` stays in scope until the test ends, so without closing it here the line could
        // still be in its buffer when the tool reads the file.
        record.close();
        QCOMPARE(codesignVerify(bundle),
                 bundle + QStringLiteral(": the link Contents/MacOS/x points outside the bundle"));
    }

    // 11 is the value that may be found and 99 the one that must not be, so a search that ignores
    // nesting shows up as a wrong number. In the second row the nested 99 comes first, which
    // catches a reader that stops at the first match.
    void plistKeysOfTheTopDictionaryOnly_data()
    {
        QTest::addColumn<QByteArray>("body"); // inside <plist>
        QTest::addColumn<QString>("value");   // empty: no value
        QTest::newRow("top-level key")
            << QByteArray("<dict><key>CFBundleVersion</key><string>11</string></dict>") << "11";
        QTest::newRow("after a nested dictionary")
            << QByteArray("<dict><key>Other</key><dict><key>CFBundleVersion</key><string>99</string></dict>"
                          "<key>CFBundleVersion</key><string>11</string></dict>")
            << "11";
        QTest::newRow("only in a nested dictionary")
            << QByteArray(
                   "<dict><key>Other</key><dict><key>CFBundleVersion</key><string>99</string></dict></dict>")
            << "";
        QTest::newRow("keys inside an array")
            << QByteArray(
                   "<dict><key>List</key><array><key>CFBundleVersion</key><string>99</string></array></dict>")
            << "";
        QTest::newRow("a dictionary inside a top-level array")
            << QByteArray("<array><dict><key>CFBundleVersion</key><string>99</string></dict></array>") << "";
        QTest::newRow("a value that is not a scalar")
            << QByteArray("<dict><key>CFBundleVersion</key><array><string>99</string></array></dict>") << "";
    }

    void plistKeysOfTheTopDictionaryOnly()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString plist = dir.filePath(QStringLiteral("Info.plist"));
        writeFile(plist, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
                             "</plist>\n");
        QProcess plutil;
        plutil.start(test::standIns().plutil,
                     {QStringLiteral("-extract"), QStringLiteral("CFBundleVersion"), QStringLiteral("raw"),
                      QStringLiteral("-o"), QStringLiteral("-"), plist});
        QVERIFY(plutil.waitForFinished());
        // A missing value is exit code 1 with nothing on standard output, so callers can tell it
        // from a found one by the code alone.
        QCOMPARE(plutil.exitCode(), value.isEmpty() ? 1 : 0);
        QCOMPARE(QString::fromUtf8(plutil.readAllStandardOutput()).trimmed(), value);
    }

    // The name is taken from the bundle's Contents/MacOS folder: ../../../evil leads to the folder
    // around the bundle, sub/evil to a subfolder and .. to Contents, which is no program at all.
    void openRefusesAnExecutableOutsideTheBundle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("runs");
        QTest::newRow("its own executable") << "Quorvel" << true;
        QTest::newRow("climbing out") << "../../../evil" << false;
        QTest::newRow("a path") << "sub/evil" << false;
        QTest::newRow("dots") << ".." << false;
    }

    void openRefusesAnExecutableOutsideTheBundle()
    {
        QFETCH(QString, executable);
        QFETCH(bool, runs);
        QTemporaryDir parent;
        const QString launches = parent.filePath(QStringLiteral("launches"));
        const QString bundle =
            test::makeBundle(parent.path(), QStringLiteral("Quorvel.app"), bundleId, 11, launches);
        const QString plistPath = bundle + QStringLiteral("/Contents/Info.plist");
        QByteArray plist = test::readFile(plistPath);
        // In the first row this puts back the same name, so the plist is unchanged and the bundle
        // has to start.
        plist.replace("<string>Quorvel</string>", "<string>" + executable.toUtf8() + "</string>");
        writeFile(plistPath, plist);
        // What a hostile name would reach.
        const QByteArray evil = "#!/bin/sh\necho evil >> '" + launches.toUtf8() + "'\n";
        // Real scripts are placed where the two hostile paths lead, and both are executable. A
        // launch that wasn't refused would therefore leave "evil" in the file, so a refusal can't
        // be confused with a missing program.
        for (const QString &path :
             {parent.filePath(QStringLiteral("evil")), bundle + QStringLiteral("/Contents/MacOS/sub/evil")}) {
            QDir().mkpath(QFileInfo(path).path());
            writeFile(path, evil);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QCOMPARE(test::runTool(test::standIns().open, {bundle}), runs ? 0 : 1);
        // The started app may write its line after open has returned, so this waits for it. A
        // refused one is read once, and a file that was never created reads as empty.
        if (runs)
            QTRY_COMPARE(test::readFile(launches), QByteArray("11\n"));
        else
            QCOMPARE(test::readFile(launches), QByteArray());
    }

    // 404 means the path was acceptable but nothing is there; 400 means the path itself was
    // refused. The encoded rows show that decoding comes before the test: %2e%2e becomes .. and
    // /%2fetc becomes //etc.
    void releaseHostServesNormalisedPathsOnly_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("served") << QByteArray("/quorvel-11.zip") << 200;
        QTest::newRow("in a folder") << QByteArray("/a/b.zip") << 404;
        QTest::newRow("absolute") << QByteArray("//etc/hostname") << 400;
        QTest::newRow("climbing out") << QByteArray("/../etc/hostname") << 400;
        QTest::newRow("climbing out, encoded") << QByteArray("/%2e%2e/etc/hostname") << 400;
        QTest::newRow("absolute, encoded") << QByteArray("/%2fetc/hostname") << 400;
        QTest::newRow("a dot") << QByteArray("/./quorvel-11.zip") << 400;
        QTest::newRow("an empty part") << QByteArray("/a//quorvel-11.zip") << 400;
        QTest::newRow("not from the root") << QByteArray("quorvel-11.zip") << 400;
    }

    void releaseHostServesNormalisedPathsOnly()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        ReleaseHost host(test::hostCertificate(), test::hostKey());
        QVERIFY(host.listen());
        host.serveBytes(QStringLiteral("quorvel-11.zip"), "zip");
        QTemporaryDir folder;
        QDir().mkpath(folder.filePath(QStringLiteral("a")));
        writeFile(folder.filePath(QStringLiteral("hostname")), "served from the folder");
        host.serveFolder(folder.filePath(QStringLiteral("a")));

        // A plain socket sends the target byte for byte, whereas a URL class could tidy the path
        // before the host ever saw it.
        QSslSocket socket;
        socket.setSslConfiguration(test::trustDevCa());
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), host.port());
        // The QTRY macros keep processing events while they wait, and the socket needs that to get
        // through its handshake.
        QTRY_VERIFY(socket.isEncrypted());
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        // The condition is evaluated again on each poll and appends whatever has arrived since, so
        // a status line split over several reads is still put together.
        QTRY_VERIFY((answer += socket.readAll()).contains("\r\n"));
        // The status is the second word of the first line: "HTTP/1.1 404 Not Found" gives 404. A
        // line without a second word gives 0, which no row expects.
        QCOMPARE(answer.left(answer.indexOf("\r\n")).split(' ').value(1).toInt(), status);
    }
};

QTEST_GUILESS_MAIN(StandInsTest)
#include "test_standins.moc"
