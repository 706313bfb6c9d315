// The application style: the menu bar is built without Qt loading its image plug-ins,
// and its overflow button still has an icon; scroll bars, drawn flat, still scroll by mouse.
#include <QtTest>

#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "kit/KitStyle.h"

namespace {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace

class KitStyleTest : public QObject {
    Q_OBJECT

private slots:
    // First: nothing before it may have read an image.
    void menuBarIsBuiltWithoutImagePlugins()
    {
        QVERIFY(!imagePluginLoaded());
        quorvel::installKitStyle();
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!imagePluginLoaded());
    }

    void overflowButtonHasChevrons_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::newRow("horizontal") << QStyle::SP_ToolBarHorizontalExtensionButton;
        QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton;
    }

    void overflowButtonHasChevrons()
    {
        QFETCH(QStyle::StandardPixmap, which);
        quorvel::installKitStyle();
        const QImage image = QApplication::style()->standardIcon(which).pixmap(16, 16).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY2(inked >= 12, qPrintable(QString::number(inked)));
    }

    // Pressing the groove either side of the handle moves a page that way; dragging the
    // handle follows the pointer; right to left, a horizontal bar's minimum is on the right.
    void scrollBarScrollsByMouse_data()
    {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("vertical") << Qt::Vertical << Qt::LeftToRight;
        QTest::newRow("horizontal") << Qt::Horizontal << Qt::LeftToRight;
        QTest::newRow("horizontal, right to left") << Qt::Horizontal << Qt::RightToLeft;
    }

    void scrollBarScrollsByMouse()
    {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(Qt::LayoutDirection, direction);
        quorvel::installKitStyle();
        QScrollBar bar(orientation);
        bar.setLayoutDirection(direction);
        bar.setRange(0, 900);
        bar.setPageStep(100);
        bar.resize(orientation == Qt::Vertical ? QSize(14, 400) : QSize(400, 14));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        const auto handle = [&] {
            QStyleOptionSlider option;
            option.initFrom(&bar);
            option.orientation = bar.orientation();
            option.minimum = bar.minimum();
            option.maximum = bar.maximum();
            option.sliderPosition = bar.sliderPosition();
            option.sliderValue = bar.value();
            option.pageStep = bar.pageStep();
            option.singleStep = bar.singleStep();
            option.upsideDown = bar.invertedAppearance();
            return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                               &bar);
        };
        // A tenth of the range in view: a handle a tenth of the groove long.
        const QRect start = handle();
        QCOMPARE(orientation == Qt::Vertical ? start.height() : start.width(), 40);
        const bool mirrored = orientation == Qt::Horizontal && direction == Qt::RightToLeft;
        QCOMPARE(mirrored ? start.right() : start.left(), mirrored ? bar.width() - 1 : 0);
        QCOMPARE(start.top(), 0);

        // Towards the maximum, past the handle's end.
        const QPoint far = orientation == Qt::Vertical ? QPoint(7, 300) : QPoint(mirrored ? 100 : 300, 7);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, far);
        QTRY_COMPARE(bar.value(), 100);

        // Dragging the handle half the groove's travel takes it half the range.
        const QPoint grab = handle().center();
        const int travel = (orientation == Qt::Vertical ? bar.height() : bar.width()) - 40;
        QPoint to = grab;
        if (orientation == Qt::Vertical)
            to.ry() += travel / 2;
        else
            to.rx() += mirrored ? -travel / 2 : travel / 2;
        QTest::mousePress(&bar, Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, to, bar.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&bar, &move);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
        QVERIFY2(std::abs(bar.value() - 550) <= 10, qPrintable(QString::number(bar.value())));
    }

    void installingAgainKeepsTheStyle()
    {
        quorvel::installKitStyle();
        QStyle *first = QApplication::style();
        quorvel::installKitStyle();
        QCOMPARE(QApplication::style(), first);
    }
};

QTEST_MAIN(KitStyleTest)
#include "test_kit_style.moc"
