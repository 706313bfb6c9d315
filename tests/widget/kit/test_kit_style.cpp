// The application style: the menu bar is built without Qt loading its image plug-ins,
// and its overflow button still has an icon.
#include <QtTest>

#include <QMenuBar>
#include <QStyle>

#include "kit/KitStyle.h"

namespace {

// Linux lists the files mapped into the process here, so a loaded plug-in shows up by its folder
// name. If the list cannot be opened the answer is false.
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
        // Waiting until the window is exposed makes the second check cover showing the bar as well
        // as building it.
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
        // Counts the pixels that are more than half opaque. An icon that is missing or fully
        // transparent gives 0, well below the 12 asked for, whatever its colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY2(inked >= 12, qPrintable(QString::number(inked)));
    }

    void installingAgainKeepsTheStyle()
    {
        quorvel::installKitStyle();
        QStyle *first = QApplication::style();
        quorvel::installKitStyle();
        // Compares the pointers: the second call has to leave the same style object in place, not
        // install an equal one.
        QCOMPARE(QApplication::style(), first);
    }
};

QTEST_MAIN(KitStyleTest)
#include "test_kit_style.moc"
