/*
 * Opens a save request, finds the real QFileDialog among the window's children, and ends it either
 * by accepting a file or by destroying the window. Only then is the answer awaited, for at most
 * 2000 ms.
 */
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "host/SavePanel.h"
#include "tests/support/AwaitSync.h"

#include <memory>

using namespace quorvel;

class SavePanelTest : public QObject {
    Q_OBJECT

private slots:
    void answersOnceThePanelEnds_data()
    {
        QTest::addColumn<bool>("choose"); // else the window closes under the open panel
        QTest::newRow("a file chosen") << true;
        QTest::newRow("window closed") << false;
    }

    void answersOnceThePanelEnds()
    {
        QFETCH(bool, choose);
        QTemporaryDir dir;
        auto window = std::make_unique<QWidget>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        host::SavePanel panel(window.get());
        auto chosen = panel.chooseSavePath(QStringLiteral("identity-audit.csv"), QStringLiteral("csv"));
        auto *dialog = window->findChild<QFileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(), QStringList{"CSV (*.csv)"});

        const QString path = dir.filePath(QStringLiteral("export.csv"));
        if (choose) {
            dialog->selectFile(path);
            // QFileDialog makes accept() protected, so the call goes through the QDialog base;
            // virtual dispatch still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            // The dialog dies with its parent window, so the answer must arrive without it, as an
            // empty optional.
            window.reset();
        }
        std::optional<QString> answer;
        QVERIFY_THROWS_NO_EXCEPTION(answer = test::awaitSync(std::move(chosen), 2000));
        QCOMPARE(answer, choose ? std::optional(path) : std::nullopt);
    }
};

QTEST_MAIN(SavePanelTest)
#include "test_save_panel.moc"
