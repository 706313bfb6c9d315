/*
 * Opens menus, sheets and dialogs on a kit window, acts on them with mouse and keys, and checks
 * what closes, in which order and with which result. Tests take the open layer from the navigator
 * and learn of its end through the continuation given to `then`, which mostly runs on a later turn
 * of the event loop, so they wait for it. The fade tests count paint events to show when widgets
 * are drawn live and when from a picture. The last two compare the kit's painting with a reference
 * image, pixel by pixel.
 */
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "tests/support/KitWindow.h"

#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "tests/support/EventLoop.h"

using namespace quorvel;

namespace {

// What an awaited overlay call handed back, once it did.
struct Outcome {
    // Needed beside `result`, which is empty both while the overlay is open and after it closed
    // without a value.
    bool done = false;
    std::optional<QVariant> result;
};

// The kit window, with a sheet that a test can open on it.
struct Window : test::KitWindow {

    // The outcome is shared with the continuation, which can run after the test has returned with
    // the sheet still open. `done`, if given, receives the button while the sheet is being built,
    // which happens before this call returns.
    std::shared_ptr<Outcome> sheet(bool dismissible, QPointer<VeltrinButton> *done = nullptr)
    {
        auto outcome = std::make_shared<Outcome>();
        showVeltrinSheet(
            home,
            [done](VeltrinOverlayHandle handle) {
                // The handle is copied into the callback, so the button can close the sheet long
                // after the builder has returned. The string reaches the continuation as a
                // QVariant.
                auto *button = new VeltrinButton(
                    {.label = "Done", .onPressed = [handle] { handle.close(QStringLiteral("because")); }});
                if (done)
                    *done = button;
                // Keys reach the sheet through a focused field, as in a form.
                auto *field = new VeltrinTextField({.placeholder = "Reason", .autofocus = true});
                return new VeltrinSheet({.title = "Title", .content = field, .actions = {button}});
            },
            dismissible)
            .then([outcome](std::optional<QVariant> result) {
                outcome->done = true;
                outcome->result = std::move(result);
            });
        return outcome;
    }
};

// Fills itself with its colour, counting its paints.
class Painted : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour = Qt::red;
    // The colour of the last paint, which may lag behind `colour`. A test that changes `colour`
    // watches this one to know that the change has really been drawn.
    QColor painted;
    int paints = 0;

protected:
    // Runs for painting into a picture as well as on the screen, so `paints` counts both.
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        painted = colour;
        QPainter(this).fillRect(rect(), colour);
    }
};

// Counts the paint events of what it watches.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    // Returns false so that the watched widget still receives its events; true would stop it from
    // painting at all.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Two views of the navigator matter here: `overlays()` and `topOverlay()` no longer hold a layer
// that is closing, while its widget remains a child, to be found by `findChildren`, until its fade
// has ended.
class KitOverlaysTest : public QObject {
    Q_OBJECT

private slots:
    // An overlay still open when its window goes ends its wait on a later turn of the
    // event loop: let that turn come, so that no test leaves a coroutine suspended.
    void cleanup() { quorvel::test::settle(); }
    // Each coordinate is held between 4 and the window less the panel less 4: 800 - 200 - 4 = 596
    // across and 600 - 100 - 4 = 496 down. For a panel of 900 the upper bound would be -104, and
    // then 4 wins, so the top left corner of the menu stays in sight.
    void menuLayoutKeepsClearOfTheEdges_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("placed");

        // Window 800 × 600.
        QTest::newRow("room enough: where asked") << QPoint(100, 100) << QSize(200, 100) << QPoint(100, 100);
        QTest::newRow("near the right edge") << QPoint(700, 100) << QSize(200, 100) << QPoint(596, 100);
        QTest::newRow("near the bottom edge") << QPoint(100, 560) << QSize(200, 100) << QPoint(100, 496);
        QTest::newRow("near the corner") << QPoint(799, 599) << QSize(200, 100) << QPoint(596, 496);
        QTest::newRow("left of the window") << QPoint(-50, -10) << QSize(200, 100) << QPoint(4, 4);
        QTest::newRow("panel larger than the window") << QPoint(300, 300) << QSize(900, 700) << QPoint(4, 4);
    }

    void menuLayoutKeepsClearOfTheEdges()
    {
        QFETCH(QPoint, position);
        QFETCH(QSize, panel);
        QFETCH(QPoint, placed);
        QCOMPARE(MenuLayout::place(QSize(800, 600), panel, position), placed);
    }

    void menuPanelWidthFollowsItsRows()
    {
        Window w;
        // Long enough to ask for more than the widest panel allowed, so the cap and not the text
        // sets the width.
        const QString longLabel(200, QLatin1Char('m'));
        showVeltrinMenu(w.home, {{.label = "Short", .icon = {}}, {.label = longLabel, .icon = {}}},
                        QPoint(780, 590), 100);
        auto *panel = w.nav()->findChild<MenuPanel *>();
        QVERIFY(panel);
        QCOMPARE(panel->width(), MenuPanel::maxWidth);
        // QRect::right() and bottom() give the last pixel inside, hence the + 1 to get the edge
        // itself.
        QCOMPARE(panel->geometry().right() + 1, 800 - MenuLayout::edge);
        QCOMPARE(panel->geometry().bottom() + 1, 600 - MenuLayout::edge);
        w.nav()->pop();

        showVeltrinMenu(w.home, {{.label = "A", .icon = {}}}, QPoint(10, 10), 150);
        // The popped menu's panel lives on while it fades, so for a while there can be two. After
        // that the one left must be the new menu.
        QTRY_COMPARE(w.nav()->findChildren<MenuPanel *>().size(), 1);
        // The single letter needs less room than the 150 passed in, so that minimum decides.
        QCOMPARE(w.nav()->topOverlay()->panel()->width(), 150);
    }

    void menuWithoutItemsShowsNothing()
    {
        Window w;
        bool done = false;
        showVeltrinMenu(w.home, {}, QPoint(10, 10), 100).then([&done] { done = true; });
        // Checked without a turn of the event loop: with no items the call is already finished
        // when `then` is attached, and the continuation runs on the spot.
        QVERIFY(done);
        QVERIFY(w.nav()->overlays().isEmpty());
    }

    void menuClosesBeforeRunningTheChoice()
    {
        Window w;
        // -1 can't be a number of overlays, so it would show that the callback never ran. The
        // expected 0 means that the menu had left the navigator before the choice was run, so
        // whatever a choice opens is not stacked on the old menu.
        int openWhenChosen = -1;
        bool done = false;
        showVeltrinMenu(
            w.home,
            {{.label = "Pick", .onSelected = [&] { openWhenChosen = int(w.nav()->overlays().size()); }}},
            QPoint(10, 10), 100)
            .then([&done] { done = true; });
        auto *row = w.nav()->findChild<MenuRow *>();
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(openWhenChosen, 0);
        QTRY_VERIFY(done);
    }

    // Both ways out follow the same flag; the rows cover each way with the flag on and off.
    void sheetDismissRules_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("escape"); // else a click on the barrier
        QTest::addColumn<bool>("closes");

        QTest::newRow("dismissible, Escape") << true << true << true;
        QTest::newRow("dismissible, barrier") << true << false << true;
        QTest::newRow("not dismissible, Escape") << false << true << false;
        QTest::newRow("not dismissible, barrier") << false << false << false;
    }

    void sheetDismissRules()
    {
        QFETCH(bool, dismissible);
        QFETCH(bool, escape);
        QFETCH(bool, closes);
        Window w;
        auto outcome = w.sheet(dismissible);
        auto *layer = w.nav()->topOverlay();
        QVERIFY(layer);
        // The sheet took the keyboard focus, in its field.
        QVERIFY(layer->isAncestorOf(QApplication::focusWidget()));
        // Escape is sent to the line edit, so the key has to get from there to the layer, as it
        // does for a user who is typing.
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));

        if (closes) {
            QTRY_VERIFY(outcome->done);
            QVERIFY(!outcome->result); // closed without a value: the caller takes it as cancelled
            QVERIFY(w.nav()->overlays().isEmpty());
        } else {
            // That something does not happen can't be waited for, so the test gives a wrong close
            // some time to show itself.
            QTest::qWait(50);
            QVERIFY(!outcome->done);
            QCOMPARE(w.nav()->topOverlay(), layer);
        }
    }

    void pressInsideADismissibleSheetKeepsItOpen_data()
    {
        QTest::addColumn<QString>("target"); // objectName inside the sheet; "" for its padding
        QTest::addColumn<bool>("doubleClick");
        // The select expects 0 because a press only opens its list, and nothing in it is chosen.
        QTest::addColumn<int>("acted"); // calls of the target's own callback

        QTest::newRow("label") << "label" << false << 0;
        QTest::newRow("padding") << "" << false << 0;
        QTest::newRow("disabled button") << "disabled" << false << 0;
        QTest::newRow("busy button") << "busy" << false << 0;
        QTest::newRow("double-click on a busy button") << "busy" << true << 0;
        QTest::newRow("checkbox") << "checkbox" << false << 1;
        QTest::newRow("segmented") << "segmented" << false << 1;
        QTest::newRow("select") << "select" << false << 0;
    }

    // Qt passes a mouse event that a widget ignores on to its parent. A press on a label or a
    // disabled button can thus climb as far as the layer, which must not take it for a click on
    // the barrier.
    void pressInsideADismissibleSheetKeepsItOpen()
    {
        QFETCH(QString, target);
        QFETCH(bool, doubleClick);
        QFETCH(int, acted);
        Window w;
        int calls = 0;
        auto outcome = std::make_shared<Outcome>();
        showVeltrinSheet(w.home, [&calls](VeltrinOverlayHandle) {
            auto named = [](QWidget *widget, const char *name) {
                widget->setObjectName(QString::fromLatin1(name));
                return widget;
            };
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(named(new VeltrinLabel({.text = "A label"}), "label"));
            column->addWidget(
                named(new VeltrinCheckbox({.onChanged = [&calls](bool) { ++calls; }, .label = "Tick"}),
                      "checkbox"));
            column->addWidget(named(new VeltrinSegmented(VeltrinSegmentedProps<int>{
                                        .options = {{1, "One"}, {2, "Two"}},
                                        .value = 1,
                                        .onChanged = [&calls](const int &) { ++calls; }}),
                                    "segmented"));
            column->addWidget(named(
                new VeltrinSelect(VeltrinSelectProps<int>{.options = {{1, "One"}}, .value = 1}), "select"));
            auto *disabled = named(new VeltrinButton({.label = "Disabled"}), "disabled");
            auto *busy =
                named(new VeltrinButton({.label = "Busy", .onPressed = [] {}, .busy = true}), "busy");
            return new VeltrinSheet({.title = "Form", .content = body, .actions = {disabled, busy}});
        }).then([outcome](std::optional<QVariant> result) {
            outcome->done = true;
            outcome->result = std::move(result);
        });
        auto *layer = w.nav()->topOverlay();
        QVERIFY(layer);
        // An empty target stands for the panel itself, and the point (5, 5) is then in its
        // padding, clear of the controls.
        QWidget *widget = target.isEmpty() ? layer->panel() : layer->panel()->findChild<QWidget *>(target);
        QVERIFY(widget);
        QPoint at = target.isEmpty() ? QPoint(5, 5) : widget->rect().center();
        // The middle of the whole control could fall on the border between its two segments.
        // Segment 1 is "Two", and as "One" is the current value, the click is a real change and
        // must count once.
        if (auto *segmented = qobject_cast<VeltrinSegmented *>(widget))
            at = segmented->segmentRect(1).center();
        if (doubleClick)
            QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::qWait(50);

        QVERIFY(!outcome->done);
        // Looks at the lowest layer and not the top one, because in the select's case the menu
        // lies above the sheet.
        QCOMPARE(w.nav()->overlays().first(), layer);
        QCOMPARE(calls, acted);
        // The select opened its menu above the sheet.
        QCOMPARE(w.nav()->overlays().size(), target == "select" ? 2 : 1);
    }

    void overlaysCloseWithTheirScreen_data()
    {
        QTest::addColumn<bool>("destroy"); // else the screen is hidden

        QTest::newRow("screen hidden") << false;
        QTest::newRow("screen destroyed") << true;
    }

    void overlaysCloseWithTheirScreen()
    {
        QFETCH(bool, destroy);
        Window w;
        // Guarded because one of the cases deletes the screen while the test is running; in the
        // other it is left to its parent.
        QPointer<QWidget> screen = new QWidget(w.home);
        VeltrinNavigator::markScreen(screen);
        auto *opener = new QWidget(screen);
        screen->show();

        auto sheet = std::make_shared<Outcome>();
        // The opener is a plain child of the marked screen, so the sheet has to find its screen by
        // way of the ancestors of the widget it was opened from.
        showVeltrinSheet(opener, [](VeltrinOverlayHandle) {
            return new VeltrinSheet({.title = "Sheet"});
        }).then([sheet](std::optional<QVariant> result) {
            sheet->done = true;
            sheet->result = std::move(result);
        });
        // Taken before the menu and the alert open, while the sheet is still the top layer.
        auto *sheetPanel = w.nav()->topOverlay()->panel();
        // A menu opened from inside the sheet belongs to the sheet.
        bool menuDone = false;
        showVeltrinMenu(sheetPanel, {{.label = "Pick"}}, QPoint(10, 10)).then([&menuDone] {
            menuDone = true;
        });
        // An alert opened outside any screen belongs to none.
        showVeltrinDialog(w.home, "Saved.", "Saved");
        auto *alert = w.nav()->topOverlay();
        QCOMPARE(w.nav()->overlays().size(), 3);

        if (destroy)
            delete screen;
        else
            screen->hide();
        QTRY_VERIFY(sheet->done);
        // Closing along with the screen gives no value, the same as a dismissal, so callers have
        // one case to handle.
        QVERIFY(!sheet->result);
        // Nothing closes the menu directly: it goes because the sheet it was opened from goes.
        QTRY_VERIFY(menuDone);
        // Compares the whole list: the alert was opened last and must be all that remains, so
        // closing by screen picks layers by where they belong and not by their place in the stack.
        QCOMPARE(w.nav()->overlays(), QList<VeltrinOverlay *>{alert});
    }

    void sheetYieldsTheValueItClosedWith()
    {
        Window w;
        QPointer<VeltrinButton> done;
        // Not dismissible, so the button is the way out tested here, and the value can't be
        // confused with that of a dismissal.
        auto outcome = w.sheet(false, &done);
        QVERIFY(done);
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->result, std::optional<QVariant>(QStringLiteral("because")));
        // The result may come before the layer's widget is gone; this waits until that has been
        // deleted too.
        QTRY_VERIFY(w.nav()->findChildren<VeltrinOverlay *>().isEmpty());
    }

    // While a layer fades in or out, the window beneath is drawn from a picture of it, not
    // painted again for each frame; what changed beneath meanwhile shows once the fade ends.
    void fadeDrawsAPictureOfTheWindowBeneath()
    {
        Window w;
        auto *beneath = new Painted(w.home);
        beneath->setGeometry(10, 10, 100, 100);
        beneath->show();
        QTRY_VERIFY(beneath->paints > 0);
        // The baseline is taken once the widget has been painted, so its first paint is not blamed
        // on the fade.
        const int shown = beneath->paints;
        w.sheet(true);
        QPointer<VeltrinOverlay> layer = w.nav()->findChild<VeltrinOverlay *>();
        QVERIFY(layer);
        QTest::qWait(60); // some frames of the fade
        // The count may not rise at all while the sheet fades in, whereas fading out is allowed
        // exactly one more paint below.
        QCOMPARE(beneath->paints, shown);
        beneath->colour = Qt::blue;
        // Asked for while the sheet is opening. The blue must turn up in the end, and the check
        // after it shows that by then the panel's effect, present only during the fade, had been
        // removed.
        beneath->update();
        QTRY_COMPARE(beneath->painted, QColor(Qt::blue));
        QVERIFY(layer->panel()->graphicsEffect() == nullptr); // the fade was over first

        const int open = beneath->paints;
        layer->close();
        QTRY_COMPARE(beneath->paints, open + 1); // into the picture, once the fade starts
        QTest::qWait(60);
        QCOMPARE(beneath->paints, open + 1);
        // Still alive, so the count just compared was taken during the fade out and not after it.
        QVERIFY(layer);
        QTRY_VERIFY(!layer);
        QTRY_VERIFY(beneath->paints > open + 1); // live again once the layer has gone
    }

    // A panel fades in as a picture of itself: its widgets paint once for the fade, not for
    // each of its frames, and are live once it is open.
    void fadeDrawsAPictureOfThePanel()
    {
        Window w;
        auto *content = new Painted;
        // A bare widget has no size hint, and one laid out with no height would never be painted.
        content->setMinimumSize(120, 60);
        showVeltrinSheet(w.home, [content](VeltrinOverlayHandle) {
            return new VeltrinSheet(
                {.title = "Title", .content = content, .actions = {new VeltrinButton({.label = "OK"})}});
        });
        QPointer<VeltrinOverlay> layer = w.nav()->topOverlay();
        // The effect on the panel is there as soon as the sheet opens and goes when it is fully
        // open, so its presence serves as the sign that the fade is running.
        QVERIFY(layer && layer->panel()->graphicsEffect());
        PaintCount frames;
        layer->installEventFilter(&frames);
        int paintsWhileFading = 0;
        int framesWhileFading = 0;
        // Both counts are read before each wait and only while the effect is in place. The last
        // values therefore belong to the fade, and the live paint that follows its end is left
        // out.
        while (layer->panel()->graphicsEffect()) {
            paintsWhileFading = content->paints;
            framesWhileFading = frames.paints;
            QTest::qWait(5);
        }
        // A single paint of the content means something only if the layer itself was drawn several
        // times meanwhile.
        QVERIFY2(framesWhileFading >= 3, qPrintable(QString::number(framesWhileFading)));
        QCOMPARE(paintsWhileFading, 1);
        QTRY_VERIFY(content->paints > 1); // drawn live once open
        const int open = content->paints;
        content->colour = Qt::blue;
        content->update();
        QTRY_COMPARE(content->painted, QColor(Qt::blue));
        // One update gives one paint, so no picture is being kept up beside the live widget any
        // more.
        QCOMPARE(content->paints, open + 1);
    }

    void tallSheetScrollsItsContent()
    {
        Window w;
        auto *tall = new QWidget;
        tall->setMinimumHeight(2000);
        showVeltrinSheet(w.home, [tall](VeltrinOverlayHandle) {
            return new VeltrinSheet(
                {.title = "Tall", .content = tall, .actions = {new VeltrinButton({.label = "OK"})}});
        });
        auto *sheet = qobject_cast<VeltrinSheet *>(w.nav()->topOverlay()->panel());
        QVERIFY(sheet);
        // A sheet may be as high as the window less 80. The content asks for 2000, so the limit
        // applies: 520.
        QCOMPARE(sheet->height(), 600 - 80);
        // Title and actions stay inside the panel; the content area is what got shorter.
        QVERIFY(sheet->rect().contains(sheet->actionRow()->geometry()));
        QVERIFY(sheet->contentArea()->height() < 2000);
        // A maximum above 0 means that the content is higher than the area showing it, so what was
        // cut off can be reached by scrolling.
        QVERIFY(sheet->contentArea()->verticalScrollBar()->maximum() > 0);
    }

    void dialogClosesOnlyWithOk()
    {
        Window w;
        bool done = false;
        showVeltrinDialog(w.home, "The export was saved.", "Export saved").then([&done] { done = true; });
        auto *layer = w.nav()->topOverlay();
        QVERIFY(layer);
        // Both ways that dismiss a sheet are tried in turn, and the dialog must outlast them. The
        // short wait gives a wrong close the time to report itself.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(!done);
        auto *ok = layer->findChild<VeltrinButton *>("dialog-ok");
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        QTRY_VERIFY(done);
    }

    void selectShowsThePlaceholderForAnUnknownValue_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("shown");
        // Also tells whether the placeholder is expected: a value without a row has -1, and then
        // no row may carry the mark.
        QTest::addColumn<int>("checked"); // row with the check mark; -1: none

        QTest::newRow("known") << std::optional<QString>("30d") << "30 days" << 1;
        QTest::newRow("unknown") << std::optional<QString>("1y") << "Choose" << -1;
        QTest::newRow("absent") << std::optional<QString>() << "Choose" << -1;
    }

    void selectShowsThePlaceholderForAnUnknownValue()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, shown);
        QFETCH(int, checked);
        Window w;
        QStringList chosen;
        auto *select = new VeltrinSelect(
            VeltrinSelectProps<QString>{.options = {{"7d", "7 days"}, {"30d", "30 days"}},
                                        .value = value,
                                        .onChanged = [&chosen](const QString &v) { chosen.append(v); },
                                        .placeholder = "Choose",
                                        .width = 140},
            w.home);
        select->move(20, 30);
        select->show();
        QCOMPARE(select->shownText(), shown);
        QCOMPARE(select->showsPlaceholder(), checked < 0);

        QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
        auto *panel = w.nav()->findChild<MenuPanel *>();
        QVERIFY(panel);
        // The menu hangs from the select's lower left corner with a gap of 2. The select is at
        // (20, 30) in the home screen, so the expected top is 30 plus its height plus 2.
        QCOMPARE(panel->geometry().topLeft(), QPoint(20, 30 + select->height() + 2));
        QVERIFY(panel->width() >= 140);
        const auto rows = panel->rows();
        QCOMPARE(rows.size(), 2);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->item().icon.has_value(), i == checked);

        QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
        // Reported once and as the option's value, not its label. The first row is clicked in all
        // the cases, so an unknown or absent value must not keep the list from working.
        QCOMPARE(chosen, QStringList{"7d"});
        QCOMPARE(select->shownText(), shown); // the owner decides the new value
    }

    // A box is drawn once into an image and then copied: the copy must land where the box
    // drawn in place would, at one and two device pixels to the point.
    void boxFromItsImageMatchesTheBoxDrawnInPlace()
    {
        const QColor fill = QColor::fromRgba(0xfff6f6f6);
        // The border lets what lies under it show through, so a second box a little out of place
        // would darken other pixels than the first and stand out in the comparison.
        const QColor border = QColor::fromRgba(0x33000000);
        // Away from the origin, so a copy that loses its offset is noticed.
        const QRect box(7, 11, 240, 150);
        for (const qreal ratio : {1.0, 2.0}) {
            const auto canvas = [&] {
                // At ratio 2 this is 600 × 400 pixels with the same 300 × 200 logical size, so the
                // drawing code uses equal coordinates at both ratios.
                QImage image((QSizeF(300, 200) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                return image;
            };
            QImage kept = canvas();
            {
                QPainter p(&kept);
                paintVeltrinBox(p, box, 10, fill, border);
                paintVeltrinBox(p, box, 10, fill, border); // the second from the image kept
            }
            QImage inPlace = canvas();
            {
                QPainter p(&inPlace);
                p.setRenderHint(QPainter::Antialiasing);
                for (int i = 0; i < 2; ++i) {
                    p.setPen(QPen(border, 1));
                    p.setBrush(fill);
                    // The inset by half a point puts the middle of the pen at 7.5, so its one
                    // point of width covers 7 to 8 exactly and is not smeared over two columns.
                    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
                }
            }
            int worst = 0;
            for (int y = 0; y < kept.height(); ++y)
                for (int x = 0; x < kept.width(); ++x)
                    worst = std::max(worst, std::abs(qRed(kept.pixel(x, y)) - qRed(inPlace.pixel(x, y))));
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 at ratio %2").arg(worst).arg(ratio)));
        }
    }

    // A large panel's shadow is a small one cut in nine: it must match the shadow blurred
    // at the panel's own size, corners, edges and middle.
    void largePanelShadowMatchesItsOwnBlur()
    {
        const QColor color = QColor::fromRgba(0x55000000);
        // One wide and one tall panel, so that the stretched edges are tested in both directions.
        for (const QSize size : {QSize(480, 222), QSize(141, 300)}) {
            const QImage exact = veltrinShadowImage(size, 12, color, 30);
            // The shadow image is larger than its panel by the same margin on each side. Half the
            // difference in width is where the panel must be put for both shadows to coincide.
            const int pad = (exact.width() - size.width()) / 2;
            QImage drawn(exact.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            paintVeltrinShadow(p, QRectF(QPointF(pad, pad), QSizeF(size)), 12, color, 0, 30);
            // The painter has to let go of the image before its pixels are read.
            p.end();
            int worst = 0;
            for (int y = 0; y < exact.height(); ++y)
                for (int x = 0; x < exact.width(); ++x)
                    worst = std::max(worst, std::abs(qAlpha(exact.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
            QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
            // The tolerance above would let a slightly faded middle pass. Here, far from the
            // edges, the shadow must have the colour's own alpha, 0x55, exactly.
            QCOMPARE(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), color.alpha());
        }
    }
};

QTEST_MAIN(KitOverlaysTest)
#include "test_kit_overlays.moc"
