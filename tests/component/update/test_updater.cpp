/*
 * Runs an Updater against a local release host and a throwaway folder, then checks its phase,
 * decision, messages and the number of requests it made. Before every test a build 10 bundle is
 * made to stand for the running app, and a zipped build 11 is put on the host. A test publishes a
 * signed manifest, builds an updater on it, starts a check, an install or a server signal, and
 * waits. The manifest must be published before the check starts. The update folder carries the
 * highest manifest sequence from one updater to the next within a test, but not between tests.
 */
#include <QtTest>

#include "ReleaseFixture.h"
#include "ReleaseHost.h"
#include "api/UpdateSignalSink.h"
#include "tests/support/AwaitSync.h"
#include "update/SeqStore.h"
#include "update/Updater.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace quorvel;
using namespace quorvel::update;
using quorvel::release::ReleaseHost;

class UpdaterTest : public QObject {
    Q_OBJECT

    test::TestSigner m_signer;
    // Lives for one test. The offline case swaps it halfway, so a URL taken from it earlier can
    // point at a host that is gone.
    std::unique_ptr<ReleaseHost> m_host;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_bundle;
    QString m_launchLog;
    // Serves both as the download and as the bytes the manifest describes. A test that serves
    // altered bytes leaves this untouched, so that manifest and download disagree.
    QByteArray m_zip11;
    // Counts calls of the quit callback, which stands in for ending the process: 1 after a
    // completed install, 0 after a refused download.
    int m_quits = 0;

    // The fixture doesn't create this folder, which lets one test put a plain file at its path.
    // SeqStore opened on it sees the same state as the updater.
    QString updateDir() const { return m_root->filePath(QStringLiteral("update")); }
    QString zipUrl(qint64 build) const { return m_host->urlFor(QStringLiteral("quorvel-%1.zip").arg(build)); }

    // The sequence orders manifests while the build decides whether there is something to install,
    // so the two move independently. The manifest describes the build 11 bytes whatever build is
    // named; a test offering build 12 therefore serves those same bytes under the other file name.
    void publish(qint64 seq, qint64 build, const QByteArray &extraEntryJson = {})
    {
        m_host->serveBytes(QStringLiteral("manifest.json"),
                           m_signer.manifest(seq, build, zipUrl(build), m_zip11, extraEntryJson));
    }

    // By default the executable path lies inside the build 10 bundle; passing a path outside an
    // .app makes the updater refuse to install. The manifest URL is fixed here, so replacing the
    // host afterwards does not redirect the updater.
    std::unique_ptr<Updater> updater(QString executablePath = {})
    {
        return std::make_unique<Updater>(test::updaterSettings(
            m_host->urlFor(QStringLiteral("manifest.json")), m_signer, updateDir(),
            executablePath.isEmpty() ? m_bundle + QStringLiteral("/Contents/MacOS/Quorvel") : executablePath,
            [this] { ++m_quits; }));
    }

    // Stands in for the home folder; nothing may land in it.
    QTemporaryDir m_home;

private slots:
    // Runs once, ahead of the first init(), so the tests and the processes they start see the
    // temporary home.
    void initTestCase() { qputenv("HOME", QFile::encodeName(m_home.path())); }

    void cleanupTestCase()
    {
        // Hidden entries are listed too, since settings and caches often start with a dot. Leaving
        // out "." and ".." makes an untouched folder compare equal to an empty list.
        QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void init()
    {
        // Replacing the pointer deletes the previous test's folder along with its stored sequence,
        // so a test may publish sequence 7 again after another one recorded 9.
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_root->filePath(QStringLiteral("Apps")));
        m_launchLog = m_root->filePath(QStringLiteral("launches"));
        // Both bundles are given the same launch log, so its content tells which build was
        // started.
        m_bundle = test::makeBundle(m_root->filePath(QStringLiteral("Apps")), QStringLiteral("Quorvel.app"),
                                    QStringLiteral("com.veltrin.quorvel"), 10, m_launchLog);
        // Local on purpose: the unpacked build 11 vanishes when init() returns, and only the zip
        // bytes read into memory remain. An installed build 11 can thus only have come from the
        // download.
        QTemporaryDir release;
        const QString next = test::makeBundle(release.path(), QStringLiteral("Quorvel.app"),
                                              QStringLiteral("com.veltrin.quorvel"), 11, m_launchLog);
        test::writeZip(release.filePath(QStringLiteral("quorvel-11.zip")), test::treeEntries(next));
        m_zip11 = test::readFile(release.filePath(QStringLiteral("quorvel-11.zip")));
        m_host = std::make_unique<ReleaseHost>(test::hostCertificate(), test::hostKey());
        // A failure here makes Qt Test skip the test function, rather than let it run without a
        // host.
        QVERIFY(m_host->listen());
        m_host->serveBytes(QStringLiteral("quorvel-11.zip"), m_zip11);
        m_quits = 0;
    }

    void userCheckSaysUpToDate()
    {
        publish(7, 10);
        auto u = updater();
        test::awaitSync(u->checkNow());
        QCOMPARE(u->decision().need, UpdateNeed::none);
        QCOMPARE(u->phase(), UpdatePhase::idle);
        QCOMPARE(u->info().value_or(QString()),
                 QStringLiteral("Quorvel is up to date (Version 1.0.0 Beta (10))."));
        QCOMPARE(u->error(), std::nullopt);
        // The sequence is recorded even though the manifest offered nothing to install; later
        // manifests are measured against it.
        QCOMPARE(SeqStore(updateDir()).highest(), 7);
    }

    void trustIsReadOnceOnAWorkerWhenTheFirstCheckConnects()
    {
        publish(7, 10);
        auto settings =
            test::updaterSettings(m_host->urlFor(QStringLiteral("manifest.json")), m_signer, updateDir(),
                                  m_bundle + QStringLiteral("/Contents/MacOS/Quorvel"), [] {});
        // Atomic because the callback runs on another thread. Both are declared before the
        // updater, so they outlive it and the references the callback holds.
        std::atomic<int> reads = 0;
        std::atomic<QThread *> readOn = nullptr;
        settings.tls = [&reads, &readOn] {
            ++reads;
            readOn = QThread::currentThread();
            return test::trustDevCa();
        };
        Updater u(std::move(settings));
        // Constructing the updater must not read the trust store yet; the read belongs to the
        // first check.
        QCOMPARE(reads.load(), 0);
        test::awaitSync(u.checkNow());
        QCOMPARE(u.error(), std::nullopt);
        QVERIFY(u.info().has_value());
        QCOMPARE(reads.load(), 1);
        QVERIFY(readOn.load() != QThread::currentThread());
        // The second check must reuse what the first one read, so the count stays at 1.
        test::awaitSync(u.checkNow());
        QCOMPARE(reads.load(), 1);
    }

    // The process may end only once the reader is done: the TLS library cleans up at exit.
    void settleWaitsForTheTrustReader()
    {
        auto settings =
            test::updaterSettings(m_host->urlFor(QStringLiteral("manifest.json")), m_signer, updateDir(),
                                  m_bundle + QStringLiteral("/Contents/MacOS/Quorvel"), [] {});
        // Two flags make the order visible: the reader spins until the test sets the first, and
        // sets the second just before it returns.
        std::atomic<bool> release = false;
        std::atomic<bool> done = false;
        settings.tls = [&release, &done] {
            while (!release)
                QThread::msleep(1);
            done = true;
            return test::trustDevCa();
        };
        Updater u(std::move(settings));
        QVERIFY(u.settle().isReady()); // nothing read yet: nothing to wait for
        // Kept unawaited so that settle() is called while the reader is still held. No manifest is
        // published here, so the check's own result is not looked at.
        auto check = u.checkNow();
        auto settling = u.settle();
        // Keeps the event loop turning, so a settle() that finished too early would have the
        // chance to show it.
        QTest::qWait(50);
        QVERIFY(!settling.isReady());
        release = true;
        test::awaitSync(std::move(settling));
        QVERIFY(done.load());
        // The check refers to local flags through its settings, so it is brought to an end before
        // they go out of scope.
        test::awaitSync(std::move(check));
    }

    void thisBuildTrustsTheSystemAndTheBundledAuthority_data()
    {
        QTest::addColumn<QString>("bundled");
        QTest::addColumn<int>("added");
        QTest::newRow("bundled authority") << test::buildDir() + QStringLiteral("/dev-pki/ca.crt") << 1;
        QTest::newRow("no bundled authority") << QStringLiteral("/nonexistent/veltrin-ca.crt") << 0;
    }

    void thisBuildTrustsTheSystemAndTheBundledAuthority()
    {
        QFETCH(QString, bundled);
        QFETCH(int, added);
        const Trust trust = systemAndBundledTrust(bundled);
        // With the bundled certificate there are two configurations to try, without it just one; a
        // missing file is not an error.
        QCOMPARE(trust.inTurn.size(), 1 + added);
        // The system's store as the TLS library reads it for a chain: nothing parsed up front.
        QCOMPARE(trust.inTurn[0], QSslConfiguration::defaultConfiguration());
        QVERIFY(trust.inTurn[0].caCertificates().isEmpty());
        // The second entry exists only in this case, so the guard also keeps the index in range.
        if (added)
            QCOMPARE(trust.inTurn[1].caCertificates(), QSslCertificate::fromPath(bundled, QSsl::Pem));
    }

    void checkFailures_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<QString>("error"); // a prefix; empty: none shown

        // Seven problems, each once by the user and once at launch, give 14 rows.
        for (const bool user : {true, false}) {
            const auto row = [user](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, user ? "by the user" : "at launch");
            };
            // The same failure is reported to a user who asked and kept quiet at launch, so the
            // launch rows expect no error at all.
            const auto shown = [user](const QString &text) { return user ? text : QString(); };
            row("offline") << "offline" << user << shown(QStringLiteral("Cannot reach the update store ("));
            // Each byte well within the time-out between chunks, the whole past its deadline.
            row("dripping host") << "drip" << user
                                 << shown(QStringLiteral("The update store did not answer in time."));
            row("status 500") << "500" << user << shown(QStringLiteral("The update store answered 500."));
            row("too large") << "large" << user << shown(QStringLiteral("The update manifest is too large."));
            row("bad signature") << "signature" << user
                                 << shown(QStringLiteral(
                                        "The update manifest signature is wrong; it was not trusted."));
            row("older manifest")
                << "older" << user
                << shown(QStringLiteral(
                       "The update manifest is older than one already seen (7 < 9); it was refused."));
            row("folder not writable")
                << "unwritable" << user << shown(QStringLiteral("Cannot check for updates: "));
        }
    }

    void checkFailures()
    {
        QFETCH(QString, problem);
        QFETCH(bool, userInitiated);
        QFETCH(QString, error);
        // A good, newer release is published first, so the fault set up below is the only reason
        // for the check to fail.
        publish(7, 11);
        auto u = updater();
        // The updater already holds the first host's address, so replacing the host leaves nobody
        // answering there. The oversized manifest further down is 1048577 bytes, one more than 1
        // MiB, and must be refused for its size, not for its missing signature.
        if (problem == QStringLiteral("offline"))
            m_host.reset(new ReleaseHost(test::hostCertificate(), test::hostKey())); // no longer listening
        else if (problem == QStringLiteral("drip"))
            m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::drip, 500});
        else if (problem == QStringLiteral("500"))
            m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::status, 500});
        else if (problem == QStringLiteral("large"))
            m_host->serveBytes(QStringLiteral("manifest.json"), QByteArray(1024 * 1024 + 1, ' '));
        else if (problem == QStringLiteral("signature")) {
            // The payload {"schema":1} with one byte changed after signing.
            m_host->serveBytes(
                QStringLiteral("manifest.json"),
                m_signer.envelope("{\"schema\":1}").replace("eyJzY2hlbWEiOjF9", "eyMlH2qgmUSnBtT3"));
        } else if (problem == QStringLiteral("older"))
            SeqStore(updateDir()).accept(9);
        else if (problem == QStringLiteral("unwritable")) {
            // Closes at the end of this block, but the file stays on disk and keeps the folder
            // from being created during the check.
            QFile blocker(updateDir());
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        }
        test::awaitSync(userInitiated ? u->checkNow() : u->checkAtLaunch());
        QCOMPARE(u->phase(), UpdatePhase::idle);
        QVERIFY(!u->checkRunning());
        // An empty expectation must not go through the prefix test, because every string starts
        // with the empty one and an unwanted error would pass.
        if (error.isEmpty())
            QCOMPARE(u->error(), std::nullopt);
        else
            QVERIFY2(u->error().value_or(QString()).startsWith(error),
                     qPrintable(u->error().value_or("(none)")));
        QCOMPARE(u->decision().need, UpdateNeed::none);
    }

    void backgroundFailureShowsWhileMandatory()
    {
        m_host->setFault(QStringLiteral("manifest.json"), {ReleaseHost::Fault::Kind::status, 503});
        auto u = updater();
        // Build 10 is below the minimum of 11, so the decision turns mandatory at once, before the
        // check this call starts has an answer. That is what lets the failure of a check nobody
        // asked for be shown.
        u->noteSignals({.latestBuild = {}, .minimumBuild = 11, .refusal = {}});
        QCOMPARE(u->decision().need, UpdateNeed::mandatory);
        QCOMPARE(u->decision().reason,
                 QStringLiteral("The server requires build 11 or newer (this is build 10)."));
        QTRY_VERIFY(!u->checkRunning());
        QCOMPARE(u->error().value_or(QString()), QStringLiteral("The update store answered 503."));
        // A failed background check is not repeated by itself.
        QCOMPARE(m_host->requestCount(QStringLiteral("manifest.json")), 1);
    }

    void laterHidesUntilAnotherReleaseIsOffered()
    {
        publish(7, 11);
        auto u = updater();
        test::awaitSync(u->checkAtLaunch());
        QCOMPARE(u->decision().need, UpdateNeed::optional);
        u->later();
        QVERIFY(u->dismissed());
        test::awaitSync(u->checkAtLaunch());
        QVERIFY2(u->dismissed(), "the same release at launch stays dismissed");
        test::awaitSync(u->checkNow());
        QVERIFY2(!u->dismissed(), "asking again offers it again");
        u->later();
        // The build 11 bytes under a new name are enough, since this release is only offered and
        // not installed.
        m_host->serveBytes(QStringLiteral("quorvel-12.zip"), m_zip11);
        publish(8, 12);
        test::awaitSync(u->checkAtLaunch());
        QCOMPARE(u->decision().release->build, 12);
        QVERIFY(!u->dismissed());
    }

    void signalsStartOneCheckPerAnnouncedBuild()
    {
        publish(7, 11);
        auto u = updater();
        int notified = 0;
        connect(u.get(), &Updater::changed, this, [&] { ++notified; });
        // The first signal starts a check and the other 999 must not add any, so the host sees one
        // request.
        for (int i = 0; i < 1000; ++i)
            u->noteSignals({.latestBuild = 11, .minimumBuild = {}, .refusal = {}});
        QTRY_VERIFY(!u->checkRunning());
        QCOMPARE(m_host->requestCount(QStringLiteral("manifest.json")), 1);
        QCOMPARE(u->decision().need, UpdateNeed::optional);
        // Neither signal asks for more than build 10, which is already running, so no further
        // check may start.
        u->noteSignals({.latestBuild = 10, .minimumBuild = {}, .refusal = {}});
        u->noteSignals({.latestBuild = {}, .minimumBuild = 10, .refusal = {}});
        // Gives a wrongly started check time to reach the host before the requests are counted
        // again.
        QTest::qWait(50);
        QCOMPARE(m_host->requestCount(QStringLiteral("manifest.json")), 1);
        QVERIFY(notified > 0);
    }

    void refusalMakesItMandatoryAndLooksForTheRelease()
    {
        publish(7, 11);
        auto u = updater();
        // An empty text still counts as a refusal, unlike the absent value in the other tests, and
        // the updater then supplies its own reason.
        u->noteSignals({.latestBuild = {}, .minimumBuild = {}, .refusal = QString()});
        QCOMPARE(u->decision().need, UpdateNeed::mandatory);
        QCOMPARE(u->decision().reason, QStringLiteral("The server refused this version."));
        QTRY_VERIFY(!u->checkRunning());
        QCOMPARE(m_host->requestCount(QStringLiteral("manifest.json")), 1);
        QCOMPARE(u->decision().release->build, 11);
        // A later reply without signals clears nothing.
        u->noteSignals({});
        QCOMPARE(u->decision().need, UpdateNeed::mandatory);
    }

    void installReplacesTheBundleAndQuits()
    {
        publish(7, 11);
        auto u = updater();
        test::awaitSync(u->checkAtLaunch());
        QList<UpdatePhase> phases;
        QList<double> progress;
        // Connected after the check, so only the install's phases are collected. The signal also
        // fires for progress, hence a phase is added only when it differs from the last one.
        connect(u.get(), &Updater::changed, this, [&] {
            if (phases.isEmpty() || phases.last() != u->phase())
                phases << u->phase();
            if (u->progress())
                progress << *u->progress();
        });
        test::awaitSync(u->installNow());
        QCOMPARE(u->error(), std::nullopt);
        QCOMPARE(m_quits, 1);
        QCOMPARE(phases, (QList<UpdatePhase>{UpdatePhase::downloading, UpdatePhase::verifying,
                                             UpdatePhase::installing}));
        QCOMPARE(progress.last(), 1.0);
        // The helper swaps and starts the new build on its own.
        QTRY_VERIFY2_WITH_TIMEOUT(test::readFile(m_launchLog) == "11\n",
                                  test::readFile(updateDir() + QStringLiteral("/helper.log")).constData(),
                                  10000);
        // The replaced build 10 is kept beside the update state, recognisable by its notes file.
        QCOMPARE(test::readFile(updateDir() +
                                QStringLiteral("/previous/Quorvel.app/Contents/Resources/notes.txt")),
                 QByteArray("build 10\n"));
        // Equality, not a mask, so any group or other permission fails the test. Qt reports the
        // owner's bits a second time as the current user's, which is why both sets are listed.
        QVERIFY(QFileInfo(updateDir() + QStringLiteral("/helper.sh")).permissions() ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
    }

    // The screens ask on every change; the folder is probed once a check.
    void locationIsProbedOncePerCheck()
    {
        publish(7, 11);
        auto u = updater();
        test::awaitSync(u->checkNow());
        QCOMPARE(u->locationProblem(), std::nullopt);
        const QString apps = m_root->filePath(QStringLiteral("Apps"));
        // Takes the bundle's folder away behind the updater's back. The next question still gets
        // the remembered answer; only another check notices the change.
        QVERIFY(QDir().rename(apps, apps + QStringLiteral(" moved")));
        QCOMPARE(u->locationProblem(), std::nullopt);
        test::awaitSync(u->checkNow());
        QCOMPARE(u->locationProblem().value_or(QString()),
                 QStringLiteral("Move Quorvel to Applications first, then open it from there."));
    }

    void tamperedDownloadKeepsTheBundleAndCanBeRetried()
    {
        publish(7, 11);
        QByteArray tampered = m_zip11;
        // Flips one bit and keeps the length, so the damage shows in the checksum but not in the
        // size.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        m_host->serveBytes(QStringLiteral("quorvel-11.zip"), tampered);
        auto u = updater();
        test::awaitSync(u->checkAtLaunch());
        // The second round shows that a failed install leaves the updater able to try again; the
        // two requests counted below prove that it downloads afresh instead of reusing the
        // discarded file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            test::awaitSync(u->installNow());
            QCOMPARE(u->phase(), UpdatePhase::idle);
            QCOMPARE(u->error().value_or(QString()),
                     QStringLiteral("The download does not match its checksum; it was discarded."));
        }
        QCOMPARE(m_host->requestCount(QStringLiteral("quorvel-11.zip")), 2);
        QCOMPARE(m_quits, 0);
        QCOMPARE(test::readFile(m_bundle + QStringLiteral("/Contents/Resources/notes.txt")),
                 QByteArray("build 10\n"));
        QVERIFY(!QFile::exists(updateDir() + QStringLiteral("/staging")));
    }

    void installRefusals()
    {
        publish(7, 10);
        auto u = updater();
        test::awaitSync(u->checkAtLaunch());
        test::awaitSync(u->installNow());
        QCOMPARE(u->error().value_or(QString()),
                 QStringLiteral("There is no newer version in the update store to install."));

        // A higher sequence and a newer build remove the first reason to refuse, leaving only the
        // executable's place outside a bundle.
        publish(8, 11);
        auto notInABundle = updater(m_root->filePath(QStringLiteral("quorvel")));
        test::awaitSync(notInABundle->checkAtLaunch());
        test::awaitSync(notInABundle->installNow());
        QCOMPARE(notInABundle->error().value_or(QString()),
                 QStringLiteral(
                     "This copy of Quorvel is not running from an app bundle, so it cannot update itself."));
        // Both refusals come before any download.
        QCOMPARE(m_host->requestCount(QStringLiteral("quorvel-11.zip")), 0);
    }

    // Last: the process's one updater stays installed once made. Its settings are the
    // test's, so that it reads nothing of the real home folder and asks no host but ours.
    void installMakesTheOneUpdaterTheChannelsSink()
    {
        publish(7, 10);
        // Holds only while no earlier test has called install(), which is why this test must stay
        // at the end.
        QCOMPARE(Updater::installed(), nullptr);
        QCOMPARE(api::updateSignalSink(), nullptr);
        Updater *installed = Updater::install(test::updaterSettings(
            m_host->urlFor(QStringLiteral("manifest.json")), m_signer, updateDir(),
            m_bundle + QStringLiteral("/Contents/MacOS/Quorvel"), [this] { ++m_quits; }));
        QVERIFY(installed);
        // Once an updater exists, install() without settings returns it instead of making another.
        QCOMPARE(Updater::install(), installed);
        QCOMPARE(Updater::installed(), installed);
        // The cast compares the pointers as the interface type, which may have a different address
        // from the whole object.
        QCOMPARE(api::updateSignalSink(), static_cast<api::UpdateSignalSink *>(installed));
        QVERIFY2(installed->checkRunning(), "the launch check runs without being waited for");
        // The check uses this test's host and folder, so it must finish before its request and
        // stored sequence are read.
        QTRY_VERIFY_WITH_TIMEOUT(!installed->checkRunning(), 30000);
        QCOMPARE(m_host->requestCount(QStringLiteral("manifest.json")), 1);
        QCOMPARE(SeqStore(updateDir()).highest(), 7);
    }
};

// Supplies an event loop without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "test_updater.moc"
