/*
 * Checks QR codes from the text to the drawn pixels: an outside decoder reads back what the widget
 * shows, single pixels are sampled at the edge of the quiet zone, and text too long for a symbol
 * leaves the widget without one. A table then covers taking the secret out of an otpauth URI. The
 * cases share no state, and the decoding one needs zbarimg on the search path.
 */
#include <QtTest>

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ui/common/Otpauth.h"
#include "ui/common/QrCodeView.h"

using namespace quorvel::ui;

class QrCodeViewTest : public QObject {
    Q_OBJECT

private slots:
    // An independent decoder must read back exactly the URI from what the widget draws.
    void renderedCodeDecodesToTheUri()
    {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            QFAIL("zbarimg is needed (package zbar-tools)");
        const QString uri =
            QStringLiteral("otpauth://totp/Veltrin:ada.lovelace?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI"
                           "&issuer=Veltrin&algorithm=SHA1&digits=6&period=30");
        QrCodeView view(uri);
        QCOMPARE(view.objectName(), QStringLiteral("qr-code"));
        QCOMPARE(view.size(), QSize(200, 200));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(view.grab().toImage().save(file));

        QProcess decode;
        // --raw leaves out the symbol type that zbarimg otherwise puts before the text, and
        // trimmed() below drops the line end.
        decode.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        QVERIFY(decode.waitForFinished(20000));
        QCOMPARE(decode.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), uri);
    }

    void quietZoneAndOverlap()
    {
        const auto symbol = QrSymbol::encode(QStringLiteral("x"));
        QVERIFY(symbol);
        QCOMPARE(symbol->size, 21); // version 1
        QImage image(200, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        QrCodeView::paintSymbol(painter, *symbol, 200);
        painter.end();
        // The divisor is 21 modules plus 3 of margin on each side, so a cell is 200 / 27, about
        // 7.4 pixels, and the symbol starts near pixel 22. The samples at 20 and 23 fall on either
        // side of that edge.
        const qreal cell = 200.0 / (21 + 6);
        // The quiet zone is white; the top-left finder pattern's corner module is dark.
        QCOMPARE(image.pixelColor(int(cell * 3) - 2, int(cell * 3) - 2), QColor(Qt::white));
        QCOMPARE(image.pixelColor(int(cell * 3) + 1, int(cell * 3) + 1), QColor(Qt::black));
    }

    void textTooLongCannotBeDrawn()
    {
        // The largest QR symbol holds 2953 bytes, so 4000 letters cannot be encoded. The same view
        // must recover once it is given shorter text.
        QrCodeView view(QString(4000, QLatin1Char('a')));
        QVERIFY(!view.symbol().has_value());
        QVERIFY(view.objectName().isEmpty());
        view.setData(QStringLiteral("fits"));
        QVERIFY(view.symbol().has_value());
    }

    void secretOfUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("secret");
        QTest::newRow("usual") << "otpauth://totp/Veltrin:ada?secret=ABC234&issuer=Veltrin"
                               << "ABC234";
        // The secret is found after another parameter too, and %3D is decoded to an equals sign.
        QTest::newRow("encoded") << "otpauth://totp/x?issuer=V&secret=AB%3DC"
                                 << "AB=C";
        QTest::newRow("no secret") << "otpauth://totp/Veltrin:ada?issuer=Veltrin"
                                   << "";
        QTest::newRow("not a uri") << "secret=ABC"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void secretOfUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, secret);
        QCOMPARE(secretOf(uri), secret);
    }
};

QTEST_MAIN(QrCodeViewTest)
#include "test_qr_code_view.moc"
