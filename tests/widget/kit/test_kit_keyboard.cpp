// The kit used with the keyboard alone: Tab order inside layers, focus coming back when
// a layer closes, the keys of segmented controls, menus, selects and the sidebar, and
// a visible focus ring on everything that takes focus.
#include "kit/VeltrinApp.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinTextField.h"
#include "kit/VeltrinTheme.h"
#include "kit/gallery/Gallery.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

using namespace quorvel;

namespace {

// A window with the kit's root and a home screen that holds `content`.
struct Window {
    // The layout makes `content` a child of the home screen, so tests hand over a bare pointer and
    // never delete it. A null `content` leaves a home with nothing but the stretch.
    explicit Window(QWidget *content = nullptr)
    {
        home = new QWidget;
        auto *layout = new QVBoxLayout(home);
        if (content)
            layout->addWidget(content);
        // Takes up the spare height, so the content stays at the top instead of being spread over
        // the window.
        layout->addStretch(1);
        app = new VeltrinApp(
            {.home = home, .appTitle = "Test", .theme = {}, .navigatorKey = {}, .builder = {}});
        app->resize(800, 600);
        app->show();
        app->activateWindow();
        // Qt reports a focus widget only while one of its windows is active, so focus checks made
        // earlier would see null. The outcome is kept in `ready` because QVERIFY can only leave
        // the function it stands in; each test checks it first.
        ready = QTest::qWaitForWindowActive(app);
    }
    // Tests declare the variables their callbacks capture before the Window. Locals go in reverse
    // order, so the app is deleted while those variables still exist.
    ~Window() { delete app; }
    QWidget *focus() const { return QApplication::focusWidget(); }

    QWidget *home;
    VeltrinApp *app;
    bool ready = false;
};

// The widget that holds the focus, named by the control it belongs to.
QString focusName(QWidget *w)
{
    // Climbs from the focused widget to the first ancestor with an object name. This is needed
    // because a text field's focus sits on an editor inside it, while the name is set on the field
    // itself. With no focus, or no name on the way up, the answer is "(none)".
    for (; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            return w->objectName();
    }
    return QStringLiteral("(none)");
}

// Returns the pointer with its own type, so a control can be named in the middle of an initializer
// that expects that type.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

class KitKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // The gallery keeps the value chosen, choice after choice, as a screen would.
    void galleryChoicesStick()
    {
        std::unique_ptr<VeltrinApp> gallery(makeGallery());
        auto *select = gallery->findChild<VeltrinSelect *>(QStringLiteral("gallery-select"));
        QVERIFY(select);
        QCOMPARE(select->shownText(), QStringLiteral("30 days"));
        // Neither value is the initial "30 days", so each choice has to change the text. The
        // second one shows that the select still reports choices after the first has been taken
        // over.
        for (const auto &[index, shown] : {std::pair{0, "Never"}, std::pair{1, "7 days"}}) {
            select->choose(index);
            QCOMPARE(select->shownText(), QString::fromUtf8(shown));
        }
    }

    // Tab and Shift+Tab visit every control of an open sheet, in order, and wrap around.
    void tabGoesRoundASheetBothWays()
    {
        Window window;
        QVERIFY(window.ready);
        showVeltrinSheet(window.home, [](VeltrinOverlayHandle handle) {
            auto *form = new QWidget;
            auto *column = new QVBoxLayout(form);
            column->addWidget(new VeltrinFormRow(
                {.label = "Name", .field = named(new VeltrinTextField({.autofocus = true}), "name")}));
            // A field of several lines could keep Tab for its text. The expected order has
            // "notify" right after "note", so the key must move the focus here too.
            column->addWidget(new VeltrinFormRow(
                {.label = "Note", .field = named(new VeltrinTextField({.maxLines = 3}), "note")}));
            column->addWidget(named(new VeltrinCheckbox({.label = "Notify"}), "notify"));
            column->addWidget(
                named(new VeltrinSelect(VeltrinSelectProps<int>{
                          .options = {{1, "One"}, {2, "Two"}}, .value = 1, .placeholder = "Pick"}),
                      "pick"));
            return new VeltrinSheet(
                {.title = "Form",
                 .content = form,
                 .actions = {
                     named(new VeltrinButton({.label = "Cancel", .onPressed = [handle] { handle.close(); }}),
                           "cancel"),
                     named(new VeltrinButton({.label = "Save", .onPressed = [] {}}), "save")}});
        });
        // Autofocus may need some turns of the event loop, and the walk below counts its steps
        // from "name".
        QTRY_COMPARE(focusName(window.focus()), QStringLiteral("name"));
        // Starts with the second control because "name" already has the focus. The sixth press
        // must come back to "name", which is the proof of wrapping.
        const QStringList order = {"note", "notify", "pick", "cancel", "save", "name"};
        QStringList forward, backward;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(window.focus(), Qt::Key_Tab);
            forward << focusName(window.focus());
        }
        QCOMPARE(forward, order);
        for (int i = 0; i < order.size(); ++i) {
            // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
            QTest::keyClick(window.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
            // The walk back from "name" meets save, cancel, pick, notify, note and name. Putting
            // each in front turns that into reading order, so the list compared below starts with
            // "name" and ends with "save".
            backward.prepend(focusName(window.focus()));
        }
        QCOMPARE(backward, QStringList({"name", "note", "notify", "pick", "cancel", "save"}));
    }

    // Focus goes back to the control that had it before the sheet, not to the sheet's own field.
    void focusReturnsWhenASheetCloses()
    {
        auto *opener = new VeltrinButton({.label = "Open", .onPressed = [] {}});
        Window window(opener);
        QVERIFY(window.ready);
        opener->setFocus(Qt::TabFocusReason);
        QCOMPARE(window.focus(), opener);
        // Opened from code and with the home screen as context, so nothing but the focus at this
        // moment points to the opener.
        showVeltrinSheet(window.home, [](VeltrinOverlayHandle) {
            return new VeltrinSheet({.title = "Sheet", .content = new VeltrinTextField({.autofocus = true})});
        });
        // The focus lands on the editor inside the field, hence the look at its parent. Waiting
        // matters: Escape sent too early would go to the opener.
        QTRY_VERIFY(qobject_cast<VeltrinTextField *>(window.focus()->parentWidget()));
        QTest::keyClick(window.focus(), Qt::Key_Escape);
        QTRY_COMPARE(window.focus(), opener);
    }

    void segmentedTakesFocusAndArrowsChoose()
    {
        int value = 1;
        auto *segmented = new VeltrinSegmented(
            VeltrinSegmentedProps<int>{.options = {{0, "All"}, {1, "Active"}, {2, "Disabled"}}});
        // Plays the owner of the value: a key calls `onChanged`, which stores the choice and gives
        // the control new props while it is still handling that key. It is a std::function because
        // the lambda has to call itself by name, which an `auto` variable can't do in its own
        // initializer.
        std::function<void()> render = [&] {
            segmented->setProps(
                VeltrinSegmentedProps<int>{.options = {{0, "All"}, {1, "Active"}, {2, "Disabled"}},
                                           .value = value,
                                           .onChanged = [&](const int &v) {
                                               value = v;
                                               render();
                                           }});
        };
        render();
        auto *before = new VeltrinButton({.label = "Before", .onPressed = [] {}});
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->addWidget(before);
        layout->addWidget(segmented);
        Window window(row);
        QVERIFY(window.ready);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        // The control as a whole is one Tab stop: the focus is on it and not on a segment.
        QCOMPARE(window.focus(), segmented);
        QTest::keyClick(segmented, Qt::Key_Right);
        QCOMPARE(value, 2);
        QTest::keyClick(segmented, Qt::Key_Right); // the last stays chosen
        QCOMPARE(value, 2);
        // Two steps, 2 to 1 to 0, each starting from the value that the previous render handed
        // back.
        QTest::keyClick(segmented, Qt::Key_Left);
        QTest::keyClick(segmented, Qt::Key_Left);
        QCOMPARE(value, 0);
        // From 0 straight to 2, so End can't be mistaken for a single step to the right.
        QTest::keyClick(segmented, Qt::Key_End);
        QCOMPARE(value, 2);
    }

    // The select's list: it opens on the current option; arrows move, Return chooses,
    // Escape closes without choosing; focus comes back to the select.
    void selectListWorksWithKeys()
    {
        // Stays empty until `onChanged` runs, which lets the Escape case tell "nothing chosen"
        // from a choice of any value.
        std::optional<QString> chosen;
        // The callback only records the choice and never sets new props, so the select's value
        // remains "b" throughout the test.
        auto *select = new VeltrinSelect(
            VeltrinSelectProps<QString>{.options = {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}},
                                        .value = QString("b"),
                                        .onChanged = [&](const QString &v) { chosen = v; },
                                        .placeholder = "Pick"});
        Window window(select);
        QVERIFY(window.ready);
        select->setFocus(Qt::TabFocusReason);

        QTest::keyClick(select, Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<MenuRow *>(window.focus()));
        // The cast needs no check of its own, since the wait above has just proved that the focus
        // is on a MenuRow.
        QCOMPARE(static_cast<MenuRow *>(window.focus())->item().label, QStringLiteral("Beta"));
        QTest::keyClick(window.focus(), Qt::Key_Escape);
        QTRY_COMPARE(window.focus(), select);
        QVERIFY(!chosen);

        // Down opens the closed list as Space does. The opening press must not move the focus as
        // well: one more Down has to reach Gamma, which is only one row below Beta.
        QTest::keyClick(select, Qt::Key_Down);
        QTRY_VERIFY(qobject_cast<MenuRow *>(window.focus()));
        QTest::keyClick(window.focus(), Qt::Key_Down);
        QCOMPARE(static_cast<MenuRow *>(window.focus())->item().label, QStringLiteral("Gamma"));
        QTest::keyClick(window.focus(), Qt::Key_Down); // wraps to the first
        // Goes from Alpha back over the top to Gamma, so Return must yield "c".
        QTest::keyClick(window.focus(), Qt::Key_Up);
        QTest::keyClick(window.focus(), Qt::Key_Return);
        QCOMPARE(chosen, QString("c"));
        QTRY_COMPARE(window.focus(), select);
        // Focus alone would not show that the list is gone; the navigator must have no layer left
        // either.
        QVERIFY(!window.app->navigator()->topOverlay());
    }

    void sidebarRowsWorkWithKeys()
    {
        QString selected;
        auto *sidebar = new VeltrinSidebar({.items = {{"people", "People", VeltrinGlyph::people, {}},
                                                      {"apps", "Apps", VeltrinGlyph::apps, {}},
                                                      {"me", "Me", VeltrinGlyph::me, {}}},
                                            .selectedId = "people",
                                            .onSelect = [&](const QString &id) { selected = id; }});
        sidebar->setMinimumHeight(200);
        Window window(sidebar);
        QVERIFY(window.ready);
        auto *first = sidebar->rows().at(0);
        first->setFocus(Qt::TabFocusReason);
        // Here each row takes the focus itself, unlike the segmented control, which holds it as a
        // whole.
        QCOMPARE(window.focus(), first);
        QTest::keyClick(first, Qt::Key_Down);
        // Sent to whatever has the focus now, since the first Down has already moved it to row 1;
        // this one goes on to row 2.
        QTest::keyClick(window.focus(), Qt::Key_Down);
        QCOMPARE(window.focus(), sidebar->rows().at(2));
        QTest::keyClick(window.focus(), Qt::Key_Return);
        QCOMPARE(selected, QStringLiteral("me"));
        // Up leads from row 2 to row 1, "apps", and Space must choose it just as Return chose
        // "me".
        QTest::keyClick(window.focus(), Qt::Key_Up);
        QTest::keyClick(window.focus(), Qt::Key_Space);
        QCOMPARE(selected, QStringLiteral("apps"));
    }

    // Every control of the gallery that Tab reaches looks different while it has the focus,
    // in light and in dark.
    void focusRingOnEveryFocusableControl_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void focusRingOnEveryFocusableControl()
    {
        QFETCH(bool, dark);
        // Set before the gallery is built, so its controls are in this brightness from their first
        // paint.
        VeltrinTheme::force(dark ? VeltrinBrightness::dark : VeltrinBrightness::light);
        std::unique_ptr<VeltrinApp> gallery(makeGallery());
        gallery->resize(1100, 800);
        gallery->show();
        gallery->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(gallery.get()));
        auto *scroll = gallery->findChild<QScrollArea *>("gallery");
        QVERIFY(scroll);
        QStringList unmarked;
        int checked = 0;
        for (auto *w : scroll->widget()->findChildren<QWidget *>()) {
            // Leaves out what Tab can't land on: hidden or disabled widgets, those that take focus
            // by click only, and those with a focus proxy, which pass the focus to another widget.
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            // The control is the focused widget or, for an editor, the field around it.
            QWidget *control = qobject_cast<VeltrinTextField *>(w->parentWidget()) ||
                                       qobject_cast<VeltrinSearchField *>(w->parentWidget())
                                   ? w->parentWidget()
                                   : w;
            scroll->ensureWidgetVisible(control);
            // Takes the focus away from the control visited before, or from this one if it already
            // has it. Otherwise both pictures could show the ring and count as equal.
            gallery->setFocus();
            QApplication::processEvents();
            const QImage before = control->grab().toImage();
            // The reason is part of the focus event, so a ring that a control draws for keyboard
            // focus alone appears as well.
            w->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage after = control->grab().toImage();
            ++checked;
            // Collected instead of failing at once, so one run names all the controls without a
            // visible change.
            if (before == after)
                unmarked << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                                w->accessibleName();
        }
        // The forced brightness is global. It is lifted before the two checks below because a
        // failed check returns at once and would leave it set for later tests.
        VeltrinTheme::force(std::nullopt);
        // Without this, a gallery in which no control was found would pass with an empty list.
        QVERIFY(checked > 10);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral("\n"))));
    }
};

// Supplies main() with a QApplication. The class has Q_OBJECT in a .cpp file, so the moc output
// must be included after it.
QTEST_MAIN(KitKeyboardTest)
#include "test_kit_keyboard.moc"
