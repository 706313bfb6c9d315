// The main window comes back where it was: its size, position and screen, kept in the
// platform's settings for the app and nothing else, and fitted to the screens there are now.
#include "host/MainWindow.h"
#include "host/WindowPlacement.h"
#include "host/plugins/SettingsWindowState.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::host;

namespace {

// The rows of placement_data() spell these sizes out as 1320 by 820 and 1040 by 680, so a change
// in MainWindow has to be made there too.
constexpr QSize content = MainWindow::content;
constexpr QSize minimum = MainWindow::minimumContent;

// A laptop's screen with the bar on top, and a larger one to its right.
const QList<ScreenArea> twoScreens{{"eDP-1", QRect(0, 25, 1920, 1055)},
                                   {"HDMI-2", QRect(1920, 0, 2560, 1440)}};

// A store in memory, so that the window tests can set a frame directly and read back what was
// saved without touching any settings.
class KeptFrame final : public WindowStateStore {
public:
    std::optional<WindowFrame> frame;
    std::optional<WindowFrame> load() const override { return frame; }
    void save(const WindowFrame &saved) override { frame = saved; }
    bool notifiesApprovals() const override { return true; }
    void setNotifiesApprovals(bool) override {}
};

} // namespace

class WindowStateTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a new, empty directory, and the previous one is removed with its files.
        // The path applies to QSettings objects made after this call, so it has to be set before a
        // test makes its first.
        m_settings = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings->path());
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<WindowFrame>>("saved");
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<WindowFrame>("placed");
        // Centred in the area below the bar: x is (1920 - 1320) / 2 = 300, and y is 25 + (1055 -
        // 820) / 2 = 142, rounded down.
        QTest::newRow("first launch: the default size, centred on the primary screen")
            << std::optional<WindowFrame>() << twoScreens
            << WindowFrame{QRect(300, 142, 1320, 820), "eDP-1", false};
        QTest::newRow("back on the primary screen as it was")
            << std::optional(WindowFrame{QRect(100, 80, 1400, 900), "eDP-1", false}) << twoScreens
            << WindowFrame{QRect(100, 80, 1400, 900), "eDP-1", false};
        // The geometry is the one the window has when not maximised. It travels beside the flag,
        // so that leaving the maximised state has a size to go back to.
        QTest::newRow("back on the second screen, maximised")
            << std::optional(WindowFrame{QRect(2100, 100, 1600, 1000), "HDMI-2", true}) << twoScreens
            << WindowFrame{QRect(2100, 100, 1600, 1000), "HDMI-2", true};
        // The saved position means nothing without its screen, so only the size is kept: x is
        // (1920 - 1600) / 2 = 160, y is 25 + (1055 - 1000) / 2 = 52.
        QTest::newRow("its screen is gone: its size, centred on the primary one")
            << std::optional(WindowFrame{QRect(2100, 100, 1600, 1000), "HDMI-2", false})
            << QList<ScreenArea>{twoScreens.first()}
            << WindowFrame{QRect(160, 52, 1600, 1000), "eDP-1", false};
        // Both sides are cut to the area, 2400 to 1920 and 1300 to 1055, which leaves the area's
        // own corner as the only position that fits.
        QTest::newRow("too large for its screen now: shrunk to fit, moved in")
            << std::optional(WindowFrame{QRect(-50, 0, 2400, 1300), "eDP-1", false}) << twoScreens
            << WindowFrame{QRect(0, 25, 1920, 1055), "eDP-1", false};
        // The right edge would be at 2820 and the bottom at 1420. The corner moves to 1920 - 1320
        // = 600 and 1080 - 820 = 260.
        QTest::newRow("half off its screen: moved back in, size kept")
            << std::optional(WindowFrame{QRect(1500, 600, 1320, 820), "eDP-1", false}) << twoScreens
            << WindowFrame{QRect(600, 260, 1320, 820), "eDP-1", false};
        // Growing to 1040 by 680 from (10, 30) still ends inside the area, at 1050 and 710, so the
        // position stays.
        QTest::newRow("smaller than the window may be: the minimum")
            << std::optional(WindowFrame{QRect(10, 30, 200, 100), "eDP-1", false}) << twoScreens
            << WindowFrame{QRect(10, 30, 1040, 680), "eDP-1", false};
    }
    void placement()
    {
        QFETCH(std::optional<WindowFrame>, saved);
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(WindowFrame, placed);
        // The screens are passed in as plain data, so these cases don't depend on the screens the
        // test runs with.
        const WindowFrame frame = placeWindow(saved, screens, content, minimum);
        QCOMPARE(frame.geometry, placed.geometry);
        QCOMPARE(frame.screen, placed.screen);
        QCOMPARE(frame.maximized, placed.maximized);
    }

    // The frame is kept under the app's identity, and nothing else is.
    void settingsKeepTheFrameOnly()
    {
        SettingsWindowState state(QStringLiteral("com.veltrin.quorvel"));
        QCOMPARE(state.load(), std::nullopt);
        const WindowFrame frame{QRect(2100, 100, 1600, 1000), "HDMI-2", true};
        state.save(frame);
        // A second object does the loading, so the frame has to come from the settings and not
        // from the memory of the one that saved it.
        QCOMPARE(SettingsWindowState(QStringLiteral("com.veltrin.quorvel")).load(), std::optional(frame));

        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "veltrin.com", "quorvel");
        // The comparison is exact, so any further key written by save() fails here.
        QCOMPARE(stored.allKeys(), (QStringList{"window/geometry", "window/maximized", "window/screen"}));
        // Shows that the path set in init() took effect and the user's own settings were left
        // alone.
        QVERIFY(QFileInfo(stored.fileName()).absolutePath().startsWith(m_settings->path()));
    }

    // Approvals notify until the user turns them off, and the choice outlives the run.
    void notifyingIsKeptBesideTheFrame()
    {
        // Each call uses a new object, so the choice passes from one to the next through the
        // stored settings. With nothing stored the answer is yes.
        QVERIFY(SettingsWindowState(QStringLiteral("com.veltrin.quorvel")).notifiesApprovals());
        SettingsWindowState(QStringLiteral("com.veltrin.quorvel")).setNotifiesApprovals(false);
        QVERIFY(!SettingsWindowState(QStringLiteral("com.veltrin.quorvel")).notifiesApprovals());
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "veltrin.com", "quorvel");
        // Storing the choice writes its own key alone, with no frame beside it.
        QCOMPARE(stored.allKeys(), QStringList{"window/notifyApprovals"});
    }

    // What cannot be a frame counts as none: the window opens as on a first launch.
    void damagedSettingsAreNoFrame()
    {
        {
            // The block ends this object, which writes its values out, before load() reads them.
            QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "veltrin.com", "quorvel");
            stored.setValue("window/geometry", "not a rectangle");
            // A usable screen name is not enough: without a readable geometry there is no frame.
            stored.setValue("window/screen", "eDP-1");
        }
        QCOMPARE(SettingsWindowState(QStringLiteral("com.veltrin.quorvel")).load(), std::nullopt);
    }

    // What one run leaves, the next opens with, on the screens the platform has now (two
    // here: the test starts the platform with them).
    void windowComesBackWhereItWas_data()
    {
        QTest::addColumn<QString>("screen"); // "primary", "other", or a screen that is gone
        QTest::addColumn<bool>("maximized");
        QTest::newRow("on the primary screen") << "primary" << false;
        QTest::newRow("on the other screen") << "other" << false;
        QTest::newRow("on the other screen, maximised") << "other" << true;
        QTest::newRow("on a screen that is gone") << "DP-9" << false;
    }
    void windowComesBackWhereItWas()
    {
        QFETCH(QString, screen);
        QFETCH(bool, maximized);
        QCOMPARE(QGuiApplication::screens().size(), 2);
        const QScreen *primary = QGuiApplication::primaryScreen();
        // Flipping the lowest bit turns index 0 into 1 and 1 into 0. This works for exactly two
        // screens, which the check above makes sure of.
        const QScreen *other = QGuiApplication::screens().at(QGuiApplication::screens().indexOf(primary) ^ 1);
        // A screen that is gone has no object. The frame then carries the name from the row, while
        // its position is taken from the primary screen's area.
        const QScreen *on = screen == QLatin1String("primary") ? primary
                            : screen == QLatin1String("other") ? other
                                                               : nullptr;
        const QRect area = (on ? on : primary)->availableGeometry();
        // Larger than the minimum, small enough for both screens and different from the default
        // size, so neither fitting nor falling back to the default can pass for restoring.
        const QSize size(1100, 700);
        const WindowFrame left{QRect(area.topLeft() + QPoint(40, 30), size), on ? on->name() : screen,
                               maximized};

        KeptFrame kept;
        {
            MainWindow first;
            // The store is still empty, so this is the first launch: the default size, centred on
            // the primary screen.
            first.restorePlacement(kept);
            QCOMPARE(first.geometry(), QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, content,
                                                           primary->availableGeometry()));
        }
        kept.frame = left;
        MainWindow again;
        again.restorePlacement(kept);
        // The checks on the screen and the maximised state below are made on a window that is
        // really on show.
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        if (on) {
            QCOMPARE(again.screen()->name(), on->name());
            QCOMPARE(again.isMaximized(), maximized);
            // placement() has to give the geometry from before maximising. In the maximised row,
            // the geometry of the whole screen would fail here.
            QCOMPARE(again.placement().geometry, left.geometry);
        } else {
            // The size survives but the position does not: in an area of 1920 by 1080 at the
            // origin, 1100 by 700 lands at (410, 190).
            QCOMPARE(again.screen(), primary);
            QCOMPARE(again.geometry(), QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
        }
        // Closed and opened once more, it is where it was.
        kept.save(again.placement());
        // A second round finds drift, such as a frame that moves or grows a little with each save
        // and restore.
        MainWindow third;
        third.restorePlacement(kept);
        QCOMPARE(third.placement().geometry, again.placement().geometry);
    }

private:
    std::unique_ptr<QTemporaryDir> m_settings;
};

int main(int argc, char **argv)
{
    // A laptop's screen and a larger one to its right.
    QTemporaryDir dir;
    const QString screens = dir.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "eDP-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "HDMI-2", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1}]})");
    file.close();
    // The platform plugin is chosen and reads its screens while QApplication is constructed, so
    // the file has to be complete and closed, and the variable set, before the next line.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    WindowStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_state.moc"
