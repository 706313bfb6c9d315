#include <QtTest>

#include "tests/support/AwaitSync.h"
#include "tests/support/FakePlugins.h"
#include "util/FileService.h"
#include "util/PluginRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

class FileServiceTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_selector = std::make_shared<FakeFileSelector>();
        m_plugins.registerFileSelector(m_selector);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Bytes larger than one slice arrive whole, replacing an earlier file.
    void writesTheChosenPath()
    {
        const QString path = m_dir->filePath("trail.csv");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an older, longer file that must not survive");
        earlier.close();
        QByteArray bytes(5 * 1024 * 1024 / 2, 'x');
        bytes.append("end");
        m_selector->choice = path;

        SelectorFileService files(m_plugins);
        QCOMPARE(awaitSync(files.saveBytes("identity-audit.csv", bytes, "csv")), std::optional(path));
        QCOMPARE(m_selector->asked.value(0), (std::pair<QString, QString>("identity-audit.csv", "csv")));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
    }

    void cancelledPanelWritesNothing()
    {
        SelectorFileService files(m_plugins);
        QCOMPARE(awaitSync(files.saveBytes("identity-audit.jsonl", "{}", "jsonl")), std::nullopt);
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    // The failure carries a sentence that names the place.
    void unwritablePlace()
    {
        const QString path = m_dir->filePath("missing-folder/trail.csv");
        m_selector->choice = path;
        SelectorFileService files(m_plugins);
        try {
            awaitSync(files.saveBytes("trail.csv", "x", "csv"));
            QFAIL("saving into a missing folder succeeded");
        } catch (const FileSaveError &error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY2(text.startsWith("Cannot save " + path + " ("), qPrintable(text));
            QVERIFY(text.endsWith(")."));
        }
    }

private:
    PluginRegistry m_plugins;
    std::shared_ptr<FakeFileSelector> m_selector;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(FileServiceTest)
#include "test_file_service.moc"
