#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Set in main, before anything can start a thread: the process has a user and mount
// namespace of its own, in which it may make a folder read-only for everyone, root too.
bool ownMounts = false;

bool writeProc(const char *file, const QByteArray &text)
{
    const int fd = ::open(file, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

bool enterOwnMounts()
{
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return writeProc("/proc/self/setgroups", "deny") &&
           writeProc("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") &&
           writeProc("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// What a sandbox that grants the chosen file only looks like: `folder` is read-only, so
// nothing can be made in it, but its file `name` is writable (it is `backing`, bound there).
class GrantedFileOnly {
public:
    GrantedFileOnly(const QString &folder, const QString &name, const QString &backing)
        : m_folder(folder.toLocal8Bit()), m_file((folder + '/' + name).toLocal8Bit())
    {
        QFile placeholder(QString::fromLocal8Bit(m_file));
        m_ok =
            placeholder.open(QIODevice::WriteOnly) &&
            ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
            ::mount(backing.toLocal8Bit().constData(), m_file.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~GrantedFileOnly()
    {
        ::umount2(m_file.constData(), MNT_DETACH);
        ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_folder;
    QByteArray m_file;
    bool m_ok = false;
};

// Runs `save` while the process may not write files beyond `limit` bytes; the failure it
// ended with.
template <typename Save> std::exception_ptr withFileLimit(Save save, rlim_t limit = 1 << 20)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    std::exception_ptr failure;
    try {
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    return failure;
}

} // namespace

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

    // A stream writes each part as it comes: the earlier file stays until the commit, which
    // puts the parts there whole and in order; a stream dropped before its commit leaves the
    // earlier file byte for byte, and nothing beside it.
    void streamReplacesTheFileOnlyAtCommit_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("dropped") << false;
    }
    void streamReplacesTheFileOnlyAtCommit()
    {
        QFETCH(bool, commit);
        const QString path = m_dir->filePath("people.csv");
        const QByteArray earlier = "User name\r\nada\r\n";
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(earlier);
        old.close();
        const QByteArrayList parts{"User name\r\n", QByteArray(300 * 1024, 'p'), {}, "last\r\n"};
        {
            SelectorFileService files(m_plugins);
            const auto stream = files.openStream(path);
            for (const auto &part : parts)
                stream->append(part);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), earlier);
            old.close();
            if (commit)
                awaitSync(stream->commit());
        }
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), commit ? parts.join() : earlier);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"people.csv"});
    }

    // A service without a stream of its own hands the parts to its write() at commit.
    void keptPartsGoToWriteAtCommit()
    {
        FakeFileService files;
        const auto stream = files.openStream("/saved/file");
        QByteArray part = "first,";
        stream->append(part);
        part = "changed after it was given";
        stream->append("second");
        QCOMPARE(files.saves, 0);
        awaitSync(stream->commit());
        QCOMPARE(files.saves, 1);
        QCOMPARE(files.savedBytes, QByteArray("first,second"));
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

        const auto failure = withFileLimit([this] {
            SelectorFileService files(m_plugins);
            awaitSync(files.saveBytes("trail.csv", {QByteArray(3 << 20, 'x')}, "csv"));
        });
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(FileSaveError, std::rethrow_exception(failure));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), earlier);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"trail.csv"});
    }

    // Where only the chosen file may be written, no temporary can be made beside it: the
    // bytes go into the file itself. A write cut off half-way is reported, never as saved,
    // and leaves the file empty rather than half-written; so does a stream dropped before
    // its commit (an export cancelled).
    void writesInPlaceWhereOnlyTheFileIsGranted_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("limit"); // the most a file may hold
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("saved");
        QTest::newRow("whole, over several slices") << (3 << 20) << (4 << 20) << false << true;
        QTest::newRow("cut off by the size limit") << (3 << 20) << (1 << 20) << false << false;
        QTest::newRow("stream dropped before its commit") << (3 << 20) << (4 << 20) << true << false;
    }
    void writesInPlaceWhereOnlyTheFileIsGranted()
    {
        QFETCH(int, bytes);
        QFETCH(int, limit);
        QFETCH(bool, dropped);
        QFETCH(bool, saved);
        if (!ownMounts)
            QSKIP("no user and mount namespace here, so no folder is read-only for root too");
        const QString folder = m_dir->filePath("granted");
        QVERIFY(QDir().mkpath(folder));
        const QString backing = m_dir->filePath("backing.csv");
        QFile earlier(backing);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export");
        earlier.close();
        const QString path = folder + "/trail.csv";
        m_selector->choice = path;
        const QByteArrayList parts{QByteArray(bytes / 2, 'a'), "|", QByteArray(bytes / 2, 'b')};
        {
            GrantedFileOnly granted(folder, "trail.csv", backing);
            QVERIFY(granted.ok());
            QVERIFY(!QFile(folder + "/probe").open(QIODevice::WriteOnly)); // nothing new here

            std::optional<QString> written;
            const auto failure = withFileLimit(
                [&] {
                    SelectorFileService files(m_plugins);
                    if (dropped)
                        files.openStream(path)->append(parts.join());
                    else
                        written = awaitSync(files.saveBytes("trail.csv", parts, "csv"));
                },
                rlim_t(limit));
            QCOMPARE(failure == nullptr, saved || dropped);
            if (saved) {
                QCOMPARE(written, std::optional(path));
            } else if (!dropped) {
                QVERIFY_THROWS_EXCEPTION(FileSaveError, std::rethrow_exception(failure));
            }
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"trail.csv"});
        }
        QFile result(backing);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), saved ? parts.join() : QByteArray());
    }

private:
    PluginRegistry m_plugins;
    std::shared_ptr<FakeFileSelector> m_selector;
    std::unique_ptr<QTemporaryDir> m_dir;
};

int main(int argc, char **argv)
{
    ownMounts = enterOwnMounts();
    QCoreApplication app(argc, argv);
    FileServiceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_file_service.moc"
