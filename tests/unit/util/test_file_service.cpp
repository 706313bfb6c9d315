/*
 * Runs the file-saving service with a fake file selector and a real temporary folder. init() runs
 * before each test and provides a new selector and an empty folder; a test sets the path to be
 * chosen, saves, and then looks at the disk. Together the tests require that a save either
 * replaces the file completely or leaves the folder as it was.
 */
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

class FileServiceTest : public QObject {
    Q_OBJECT

private slots:
    // The registry lives as long as the test object, so it is shared by all tests. They rely on
    // the selector registered last being the one the service asks.
    void init()
    {
        m_selector = std::make_shared<FakeFileSelector>();
        m_plugins.registerFileSelector(m_selector);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Parts, some larger than one slice and some smaller, arrive whole and in
    // order, replacing an earlier file.
    void writesTheChosenPath()
    {
        const QString path = m_dir->filePath("trail.csv");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an older, longer file that must not survive");
        earlier.close();
        // The first part is 2.5 MiB. The empty part in the middle must neither end the writing nor
        // shift what follows.
        const QByteArrayList parts{
            QByteArray(5 * 1024 * 1024 / 2, 'x'), "mid", {}, QByteArray(700 * 1024, 'y'),
            QByteArray(700 * 1024, 'z'),          "end"};
        m_selector->choice = path;

        SelectorFileService files(m_plugins);
        QCOMPARE(awaitSync(files.saveBytes("identity-audit.csv", parts, "csv")), std::optional(path));
        // value(0) yields a default pair if the selector was never asked, so the comparison fails
        // cleanly.
        QCOMPARE(m_selector->asked.value(0), (std::pair<QString, QString>("identity-audit.csv", "csv")));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), parts.join());
    }

    void cancelledPanelWritesNothing()
    {
        SelectorFileService files(m_plugins);
        // No choice was set on the new selector, which stands for a cancelled panel. That is an
        // empty result and not an error.
        QCOMPARE(awaitSync(files.saveBytes("identity-audit.jsonl", {"{}"}, "jsonl")), std::nullopt);
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    // The failure carries a sentence that names the place.
    void unwritablePlace()
    {
        const QString path = m_dir->filePath("missing-folder/trail.csv");
        m_selector->choice = path;
        SelectorFileService files(m_plugins);
        try {
            awaitSync(files.saveBytes("trail.csv", {"x"}, "csv"));
            QFAIL("saving into a missing folder succeeded");
        } catch (const FileSaveError &error) {
            const QString text = QString::fromUtf8(error.what());
            // Only the start and end are compared, because the reason in the brackets comes from
            // the system.
            QVERIFY2(text.startsWith("Cannot save " + path + " ("), qPrintable(text));
            QVERIFY(text.endsWith(")."));
        }
    }

    // A write that fails half-way (here: the process may not write files beyond 1 MiB)
    // leaves the file that was there byte for byte, and no stray file beside it.
    void failedWriteKeepsTheEarlierFile()
    {
        const QString path = m_dir->filePath("trail.csv");
        const QByteArray earlier = "seq,actor\n1,ada\n";
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(earlier);
        old.close();
        m_selector->choice = path;

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the service can report.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit drops, to 1048576 bytes against the 3145728 to be written. The hard
        // limit stays, so the old value can be restored without privileges.
        small.rlim_cur = 1 << 20;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::exception_ptr failure;
        try {
            SelectorFileService files(m_plugins);
            awaitSync(files.saveBytes("trail.csv", {QByteArray(3 << 20, 'x')}, "csv"));
        } catch (...) {
            // The exception is kept until limit and signal handler are restored, since a failing
            // check returns at once and would leave both changed for later tests.
            failure = std::current_exception();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousSignal);

        // Must come first: rethrowing an empty exception pointer is undefined.
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(FileSaveError, std::rethrow_exception(failure));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), earlier);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"trail.csv"});
    }

private:
    PluginRegistry m_plugins;
    std::shared_ptr<FakeFileSelector> m_selector;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(FileServiceTest)
#include "test_file_service.moc"
