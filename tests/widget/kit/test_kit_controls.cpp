/*
 * Puts real widgets on screen, sends them simulated mouse and key input, and compares callback
 * counts, focus and painted pixels with what is expected. The button and Return tests take their
 * cases from data functions, while the others are single runs. Widgets and counters are local to
 * each test, but the theme and the application palette belong to the whole process. A test that
 * changes either must leave it as it was for the next one.
 */
#include <QVBoxLayout>
#include <QtTest>

#include "kit/VeltrinButton.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinTextField.h"
#include "kit/VeltrinTheme.h"

using namespace quorvel;

class KitControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also when a check failed, so a
    // forced brightness does not reach the next test.
    void cleanup() { VeltrinTheme::force(std::nullopt); }

    void buttonStates_data()
    {
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("presses"); // by a click, Return and Space

        QTest::newRow("enabled") << true << false << 3;
        QTest::newRow("disabled: no action") << false << false << 0;
        QTest::newRow("busy") << true << true << 0;
    }

    void buttonStates()
    {
        QFETCH(bool, hasAction);
        QFETCH(bool, busy);
        QFETCH(int, presses);
        QWidget window;
        int pressed = 0;
        // An empty onPressed is what disables the button in the "no action" row; the props carry
        // no separate flag for it. Both arms are spelled as std::function so that the conditional
        // has one type.
        auto *button =
            new VeltrinButton({.label = "Save",
                               .onPressed = hasAction ? std::function<void()>([&pressed] { ++pressed; })
                                                      : std::function<void()>(),
                               .busy = busy},
                              &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Three inputs, each worth one press on a usable button, give 3. In the other two rows all
        // of them must be swallowed.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(pressed, presses);
        // Only a usable button takes part in keyboard focus, and only it shows the click cursor.
        QCOMPARE(button->focusPolicy() != Qt::NoFocus, presses > 0);
        QCOMPARE(button->cursor().shape(), presses > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void returnSubmitsOnce_data()
    {
        QTest::addColumn<bool>("toEditor"); // else sent to the field itself
        QTest::addColumn<bool>("enabled");

        QTest::newRow("typed into the editor") << true << true;
        QTest::newRow("sent to the field") << false << true;
        QTest::newRow("disabled: sent to the editor") << true << false;
        QTest::newRow("disabled: sent to the field") << false << false;
    }

    void returnSubmitsOnce()
    {
        QFETCH(bool, toEditor);
        QFETCH(bool, enabled);
        // Counts the keys that reach the field's parent.
        struct Parent : QWidget {
            int returns = 0;
            void keyPressEvent(QKeyEvent *event) override
            {
                if (event->key() == Qt::Key_Return)
                    ++returns;
                event->ignore();
            }
        } parent;
        QStringList submitted;
        auto *field = new VeltrinTextField(
            {.onSubmitted = [&submitted](const QString &text) { submitted.append(text); }}, &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Typed before the props change, so the editor holds "abc" in the disabled rows as well.
        QTest::keyClicks(field->editor(), "abc");
        // Changing one member of a copy keeps onSubmitted in place. If it were lost, the disabled
        // rows would pass only because nobody was listening.
        auto props = field->props();
        props.enabled = enabled;
        field->setProps(std::move(props));

        QTest::keyClick(toEditor ? field->editor() : static_cast<QWidget *>(field), Qt::Key_Return);
        // A list shows how often the callback ran: a double submission would give two entries
        // where one is expected.
        QCOMPARE(submitted, enabled ? QStringList{"abc"} : QStringList());
        // The editor leaves Return to its parents too: they see it once.
        QCOMPARE(parent.returns, 1);
    }

    void buttonLosesFocusWhenItTurnsBusy()
    {
        QWidget window;
        auto *button = new VeltrinButton({.label = "Save", .onPressed = [] {}}, &window);
        window.show();
        window.activateWindow();
        // A widget has keyboard focus only while its window is active, so waiting for exposure
        // would not be enough here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        // Makes sure there is focus to lose, or the last check would pass without the busy state
        // doing anything.
        QVERIFY(button->hasFocus());
        button->setProps({.label = "Save", .onPressed = [] {}, .busy = true});
        QVERIFY(!button->hasFocus());
    }

    void paletteSwitchRepaintsControls()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *scaffold = new VeltrinScaffold(
            {.navBar = new VeltrinNavBar({.title = "People"}), .bodyContent = new QWidget});
        auto *button =
            new VeltrinButton({.label = "Go", .onPressed = [] {}, .kind = VeltrinButtonKind::secondary});
        auto *field = new VeltrinTextField({.placeholder = "Name"});
        layout->addWidget(scaffold);
        layout->addWidget(button);
        layout->addWidget(field);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Colours as painted: the body below the nav bar, the nav bar, the inside of the button and the
        // field.
        auto colours = [&] {
            // grab() renders the widget at once, so the colours can be read right after a switch
            // without waiting for a paint event.
            const QImage body = scaffold->grab().toImage();
            return QList<QRgb>{body.pixel(5, body.height() - 5), body.pixel(5, 5),
                               button->grab().toImage().pixel(3, button->height() / 2),
                               field->grab().toImage().pixel(field->width() - 4, field->height() / 2)};
        };
        const auto &light = VeltrinPalette::light();
        const auto &dark = VeltrinPalette::dark();
        // Same order as the samples: body, nav bar, button, field. The last two share the control
        // colour.
        const QList<QRgb> lightColours{light.background.rgb(), light.bar.rgb(), light.control.rgb(),
                                       light.control.rgb()};
        const QList<QRgb> darkColours{dark.background.rgb(), dark.bar.rgb(), dark.control.rgb(),
                                      dark.control.rgb()};

        VeltrinTheme::force(VeltrinBrightness::light);
        QCOMPARE(colours(), lightColours);
        // Attached after light is forced, so it counts only the switch to dark, which must signal
        // exactly once.
        QSignalSpy switched(&VeltrinTheme::instance(), &VeltrinTheme::changed);
        VeltrinTheme::force(VeltrinBrightness::dark);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(colours(), darkColours);

        // Following the platform: a dark application palette switches the kit, live.
        const QPalette platform = QApplication::palette();
        // Lifts the forced brightness, so that the application palette decides again.
        VeltrinTheme::force(std::nullopt);
        QPalette night = platform;
        // Only the Window colour differs from the platform palette, so it alone has to decide: 30
        // of 255 in each channel must count as dark, and 236 further down as light.
        night.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(night);
        // No event loop runs in between, so the new brightness must be in effect as soon as
        // setPalette() returns.
        QCOMPARE(VeltrinTheme::brightness(), VeltrinBrightness::dark);
        QCOMPARE(colours(), darkColours);
        QPalette day = platform;
        day.setColor(QPalette::Window, QColor(236, 236, 236));
        QApplication::setPalette(day);
        QCOMPARE(VeltrinTheme::brightness(), VeltrinBrightness::light);
        QCOMPARE(colours(), lightColours);
        // cleanup() resets the theme but not the application palette, so the palette is put back
        // here.
        QApplication::setPalette(platform);
    }
};

QTEST_MAIN(KitControlsTest)
#include "test_kit_controls.moc"
