/*
 * Builds a showcase page of the kit's controls in their states, puts it in a VeltrinApp and can
 * save each page as a light and a dark picture. Small builder functions return widgets without a
 * parent; gallerySection() groups them, makeGallery() stacks the pages behind a switcher, and
 * layouts take over ownership on the way. Live controls hold no choice of their own: their
 * callbacks store the new value and hand the control a fresh set of props. Hover and press states
 * are produced by sending events once everything is built, while focus waits until the window is
 * shown. writeGalleryShots() therefore needs an app made by makeGallery(), whose object names and
 * "galleryFocus" property it looks up.
 */
#include "kit/gallery/Gallery.h"

#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinCheckbox.h"
#include "kit/VeltrinDialog.h"
#include "kit/VeltrinEmpty.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinMenu.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSegmented.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSelectableText.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinSplit.h"
#include "kit/VeltrinTable.h"
#include "kit/VeltrinTextField.h"
#include "kit/VeltrinTheme.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Lays the items out from left to right at their own heights, centred on one line. The result has
// no parent, so the caller must add it to a layout or a parent widget, which then owns it and the
// items.
QWidget *row(std::initializer_list<QWidget *> items, int spacing = 8)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto *item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    // The stretch takes the spare width; without it the items would be spread or widened across
    // the whole row.
    layout->addStretch(1);
    return w;
}

// Inside this namespace the bare name means this label builder; the text style of the same name
// has to be written VeltrinText::caption().
VeltrinLabel *caption(const QString &text)
{
    return new VeltrinLabel({.text = text, .style = {.role = VeltrinTextRole::caption}});
}

// A swatch of one palette role.
class Swatch : public QWidget {
public:
    // Keeps the role and not a colour, so that each paint looks it up again. follow() without a
    // callback is then enough to show the new colour after an appearance switch.
    Swatch(VeltrinColor role, QString name) : m_role(role), m_name(std::move(name))
    {
        setFixedSize(96, 44);
        VeltrinTheme::follow(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &pal = VeltrinTheme::palette();
        QPainter p(this);
        // The heights add up to the fixed 44: a box of 25, a gap of 1, then a strip of 18 for the
        // name starting at 26. Change one and the others must follow.
        paintVeltrinBox(p, QRect(0, 0, width(), 25), 4, pal.color(m_role), pal.separator);
        VeltrinLabel::paintElided(p, QRectF(0, 26, width(), 18), m_name, VeltrinText::caption(),
                                  Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    VeltrinColor m_role;
    QString m_name;
};

// Wraps the roles into lines of nine. The list is written by hand, so a role added to VeltrinColor
// shows up here only once it is added below.
QWidget *paletteRows()
{
    const std::vector<std::pair<VeltrinColor, QString>> roles = {
        {VeltrinColor::bar, "bar"},
        {VeltrinColor::sidebar, "sidebar"},
        {VeltrinColor::background, "background"},
        {VeltrinColor::card, "card"},
        {VeltrinColor::control, "control"},
        {VeltrinColor::separator, "separator"},
        {VeltrinColor::text, "text"},
        {VeltrinColor::textSecondary, "textSecondary"},
        {VeltrinColor::textTertiary, "textTertiary"},
        {VeltrinColor::accent, "accent"},
        {VeltrinColor::onAccent, "onAccent"},
        {VeltrinColor::hover, "hover"},
        {VeltrinColor::selection, "selection"},
        {VeltrinColor::pressed, "pressed"},
        {VeltrinColor::danger, "danger"},
        {VeltrinColor::success, "success"},
        {VeltrinColor::warning, "warning"},
    };
    auto *grid = new QWidget;
    auto *column = new QVBoxLayout(grid);
    column->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *line = nullptr;
    // A new line starts at i = 0, 9, 18 and so on. With the 17 roles above, the first line gets
    // nine swatches and the second eight. Because i = 0 opens a line, the pointer is set before
    // its first use.
    for (size_t i = 0; i < roles.size(); ++i) {
        if (i % 9 == 0) {
            line = new QHBoxLayout;
            line->setSpacing(6);
            column->addLayout(line);
        }
        line->addWidget(new Swatch(roles[i].first, roles[i].second));
        // Closes a line after its ninth swatch (i = 8) or after the last role (i = 16), so that a
        // short last line keeps its swatches to the left, in step with the line above. The two
        // tests share one branch, so a full last line still gets a single stretch.
        if (i % 9 == 8 || i + 1 == roles.size())
            line->addStretch(1);
    }
    return grid;
}

// The sizes and weights named in these samples are plain text, not read from the styles, so they
// must be edited by hand when a text style changes.
QWidget *textRows()
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new VeltrinLabel({.text = "Title 22 bold", .style = {.role = VeltrinTextRole::title}}));
    column->addWidget(
        new VeltrinLabel({.text = "Headline 15 semibold", .style = {.role = VeltrinTextRole::headline}}));
    column->addWidget(new VeltrinLabel({.text = "Body 13: the quick brown fox jumps over the lazy dog."}));
    column->addWidget(new VeltrinLabel(
        {.text = "Secondary 13 in textSecondary", .style = {.role = VeltrinTextRole::secondary}}));
    column->addWidget(caption("Caption 11 in textSecondary"));
    return w;
}

VeltrinButton *button(VeltrinButtonProps props)
{
    return new VeltrinButton(std::move(props));
}

// Builds one row for each button kind and hands back the buttons that need a simulated state: one
// per kind is appended to `hover` and to `press`, and `focus` is set to the single focus sample.
// They look ordinary until makeGallery() and writeGalleryShots() act on them.
QWidget *buttonRows(std::vector<VeltrinButton *> &hover, std::vector<VeltrinButton *> &press,
                    VeltrinButton *&focus)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Gives the samples an onPressed that does nothing. The "Disabled" sample differs from the
    // first button of its row only in its label and in leaving this callback out.
    const auto noop = [] {};
    const std::vector<std::pair<VeltrinButtonKind, QString>> kinds = {
        {VeltrinButtonKind::primary, "Primary"},
        {VeltrinButtonKind::secondary, "Secondary"},
        {VeltrinButtonKind::destructive, "Destructive"},
        {VeltrinButtonKind::plain, "Plain"}};
    for (const auto &[kind, name] : kinds) {
        auto *hovered = button({.label = "Hovered", .onPressed = noop, .kind = kind});
        auto *pressed = button({.label = "Pressed", .onPressed = noop, .kind = kind});
        hover.push_back(hovered);
        press.push_back(pressed);
        column->addWidget(row({
            button({.label = name, .onPressed = noop, .kind = kind}),
            hovered,
            pressed,
            button({.label = "Disabled", .kind = kind}),
            button({.label = "Saving…", .onPressed = noop, .kind = kind, .busy = true}),
            button({.label = "Refresh", .icon = VeltrinGlyph::refresh, .onPressed = noop, .kind = kind}),
            button({.icon = VeltrinGlyph::plus, .onPressed = noop, .kind = kind}),
            button({.label = "Compact", .onPressed = noop, .kind = kind, .compact = true}),
            [&] {
                // An empty button shows only its fill; screen readers still need a name.
                auto *empty = button({.onPressed = noop, .kind = kind});
                // For the kind named "Primary" this gives "Empty primary".
                empty->setAccessibleName("Empty " + name.toLower());
                return empty;
            }(),
        }));
    }
    focus = button({.label = "Focused", .onPressed = noop, .kind = VeltrinButtonKind::secondary});
    column->addWidget(row({focus, caption("Keyboard focus ring; an empty button shows only its fill.")}));
    return w;
}

// Shows text fields inside form rows. All rows use the same labelWidth, so the fields start at the
// same x position.
QWidget *fieldRows(VeltrinApp *)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The controllers are children of `w`, the widget that also holds the fields, so they last as
    // long as the fields do and nobody has to delete them.
    auto *filled = new VeltrinTextController("ada.lovelace", w);
    auto *secret = new VeltrinTextController("correct horse", w);
    auto *search = new VeltrinTextController("ada", w);
    auto *note = new VeltrinTextController("Left for a sabbatical.\nBack in spring.", w);
    column->addWidget(new VeltrinFormRow({.label = "User name",
                                          .field = new VeltrinTextField({.placeholder = "jane.doe"}),
                                          .help = "Placeholder in textTertiary.",
                                          .labelWidth = 110}));
    column->addWidget(new VeltrinFormRow(
        {.label = "Filled", .field = new VeltrinTextField({.controller = filled}), .labelWidth = 110}));
    column->addWidget(
        new VeltrinFormRow({.label = "Password",
                            .field = new VeltrinTextField({.controller = secret, .obscure = true}),
                            .labelWidth = 110}));
    // Uses the same controller as the "Filled" row, so both fields stand on one text; only
    // `enabled` differs.
    column->addWidget(
        new VeltrinFormRow({.label = "Disabled",
                            .field = new VeltrinTextField({.controller = filled, .enabled = false}),
                            .labelWidth = 110}));
    // A maxLines above 1 turns the field into a multi-line editor. The note already holds two
    // lines, which matches minLines, with room for a third.
    column->addWidget(
        new VeltrinFormRow({.label = "Reason",
                            .field = new VeltrinTextField({.controller = note, .maxLines = 3, .minLines = 2}),
                            .help = "Required. It is kept in the audit.",
                            .labelWidth = 110}));
    column->addWidget(new VeltrinFormRow(
        {.label = "Search",
         .field = row({new VeltrinSearchField({.placeholder = "Search people"}),
                       new VeltrinSearchField({.controller = search, .placeholder = "Search people"})}),
         .labelWidth = 110}));
    return w;
}

// A picker that keeps its own choice, as a screen would; nothing is chosen at first.
VeltrinPicker *pickerOf(std::vector<VeltrinPickerEntry> people)
{
    // The picker is made without props first, because the function that builds its props has to
    // capture the pointer.
    auto *picker = new VeltrinPicker;
    // The picker's onChanged holds the strong reference that keeps this function alive after
    // pickerOf() returns. The function itself holds only a weak one, otherwise it would own itself
    // through its own capture and never be freed.
    auto apply = std::make_shared<std::function<void(std::optional<QString>)>>();
    *apply = [picker, people = std::move(people), weak = std::weak_ptr(apply)](std::optional<QString> value) {
        // Choosing "ada" runs onChanged("ada"), which calls this function again with that key and
        // so sets new props with value "ada". lock() succeeds each time: on the first call the
        // local `apply` is still there, later the callback being run holds a reference. `people`
        // is copied, not moved, because every later call needs it again.
        picker->setProps({.entries = people,
                          .value = std::move(value),
                          .onChanged = [apply = weak.lock()](const QString &key) { (*apply)(key); },
                          .placeholder = "Search people",
                          .emptyText = "Nobody matches",
                          .noneChosen = "Nobody chosen yet.",
                          .width = 260,
                          .rows = 4});
    };
    (*apply)(std::nullopt);
    picker->setObjectName("gallery-picker");
    picker->setAccessibleLabel("Person", {});
    return picker;
}

// Pairs live controls with fixed ones whose value is not among their options. Each live control
// gets its value from outside, so its callback must set new props or the choice would not be
// handed back to it.
QWidget *choiceRows(VeltrinApp *app)
{
    const VeltrinOptions<QString> expiry = {
        {"never", "Never"}, {"7d", "7 days"}, {"30d", "30 days"}, {"date", "On a date…"}};
    // Starts without an onChanged, since the callback needs this pointer; the first call of the
    // refresh below supplies it.
    auto *chosen = new VeltrinSelect(VeltrinSelectProps<QString>{
        .options = expiry, .value = QString("30d"), .placeholder = "Choose", .width = 140});
    auto *unknown = new VeltrinSelect(VeltrinSelectProps<QString>{
        .options = expiry, .value = QString("1y"), .placeholder = "Choose", .width = 140});
    chosen->setObjectName("gallery-select");
    chosen->setAccessibleName("Expiry");
    unknown->setAccessibleName("Expiry, unknown value");
    // The gallery keeps its own value, as a screen would.
    auto value = std::make_shared<QString>("30d");
    auto refresh = std::make_shared<std::function<void()>>();
    // The control's callback holds the refresh; the refresh holds only a weak
    // reference back, or the two would keep each other alive.
    *refresh = [chosen, expiry, value, weak = std::weak_ptr(refresh)] {
        // Picking "7d" stores it in the shared value and calls the refresh, which sets the props
        // again with value "7d" and a new callback. The options and the value are captured by copy
        // or shared pointer, because they are used long after choiceRows() has returned.
        chosen->setProps(VeltrinSelectProps<QString>{.options = expiry,
                                                     .value = *value,
                                                     .onChanged =
                                                         [value, refresh = weak.lock()](const QString &v) {
                                                             *value = v;
                                                             (*refresh)();
                                                         },
                                                     .placeholder = "Choose",
                                                     .width = 140});
    };
    (*refresh)();

    const VeltrinOptions<int> filters = {{0, "All"}, {1, "Active"}, {2, "Disabled"}, {3, "Offboarded"}};
    auto *segmented = new VeltrinSegmented(VeltrinSegmentedProps<int>{.options = filters, .value = 1});
    // The same loop as for the select above: clicking "Disabled" reports 2, which is stored here
    // and comes back to the control as its value.
    auto segValue = std::make_shared<int>(1);
    auto segRefresh = std::make_shared<std::function<void()>>();
    *segRefresh = [segmented, filters, segValue, weak = std::weak_ptr(segRefresh)] {
        segmented->setProps(
            VeltrinSegmentedProps<int>{.options = filters,
                                       .value = *segValue,
                                       .onChanged = [segValue, segRefresh = weak.lock()](const int &v) {
                                           *segValue = v;
                                           (*segRefresh)();
                                       }});
    };
    (*segRefresh)();
    segmented->setAccessibleName("Show");
    // The options run from 0 to 3, so 9 matches none of them.
    auto *none = new VeltrinSegmented(VeltrinSegmentedProps<int>{.options = filters, .value = 9});
    none->setAccessibleName("Show, unknown value");

    auto *checked = new VeltrinCheckbox({.value = true, .label = "Send a notice"});
    // The callback can only be given in a second step, because it captures the pointer that the
    // constructor call has just returned.
    checked->setProps({.value = true,
                       .onChanged =
                           [checked](bool v) {
                               // Passes the running callback on into the new props. Without this
                               // line the props after the first click would have no onChanged, and
                               // a second click would no longer be answered. The callback captures
                               // just the pointer, so copying it creates no ownership cycle.
                               checked->setProps({.value = v,
                                                  .onChanged = checked->props().onChanged,
                                                  .label = "Send a notice"});
                           },
                       .label = "Send a notice"});
    auto *unchecked = new VeltrinCheckbox({.value = false, .label = "Unchecked with label"});
    // Has no label, so the accessible name set below is what tells screen readers what it is.
    auto *bare = new VeltrinCheckbox({.value = true});
    bare->setAccessibleName("Checked, without a label");

    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        row({chosen, unknown, caption("A value not among the options shows the placeholder.")}));
    column->addWidget(row({segmented, none, caption("No segment for an unknown value.")}));
    column->addWidget(row({checked, unchecked, bare}, 16));
    column->addWidget(
        row({pickerOf({{"ada", "Ada Lovelace", "ada.lovelace"},
                       {"alan", "Alan Turing", "alan.turing"},
                       {"grace", "Grace Hopper", "grace.hopper"},
                       {"linus", "Linus Adams", "linus.adams"}}),
             caption("A picker: type part of a name or user name; Return or a click chooses.")}));
    (void)app;
    return w;
}

// Shows the same five tones twice: as badges side by side, then as banners stacked under each
// other.
QWidget *statusRows()
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(row({new VeltrinBadge({"Neutral", VeltrinTone::neutral}),
                           new VeltrinBadge({"Accent", VeltrinTone::accent}),
                           new VeltrinBadge({"Active", VeltrinTone::success}),
                           new VeltrinBadge({"Locked", VeltrinTone::warning}),
                           new VeltrinBadge({"Disabled", VeltrinTone::danger})}));
    column->addWidget(new VeltrinBanner(
        {"The service is frozen: nothing that gives access can change.", VeltrinTone::danger}));
    column->addWidget(
        new VeltrinBanner({"This change needs a second identity-admin to approve it before it takes effect.",
                           VeltrinTone::warning}));
    column->addWidget(new VeltrinBanner(
        {"The initial password is shown once. Hand it over in person.", VeltrinTone::accent}));
    column->addWidget(new VeltrinBanner({"Signed in again.", VeltrinTone::success}));
    column->addWidget(new VeltrinBanner({"A neutral note.", VeltrinTone::neutral}));
    return w;
}

QWidget *iconRow()
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Walks the enum by number, which relies on its values running from 0 without gaps and on
    // `trash` being the last one. A glyph placed after `trash` would be left out here.
    for (int g = 0; g <= int(VeltrinGlyph::trash); ++g)
        layout->addWidget(
            new VeltrinIcon({.icon = VeltrinGlyph(g), .size = 18, .color = VeltrinColor::accent}));
    layout->addStretch(1);
    return w;
}

// A made-up table row. `user` serves as the row's id, so it must be unique within a table.
struct Person {
    QString name;
    QString user;
    // An index into the state names and tones in peopleTable(), from 0 to 3.
    int state;
    // The last sign-in, in seconds since 1970 in UTC.
    qint64 last;
};

// Fills a table with `count` made-up people, the same ones on every run, so that pictures stay
// comparable. A count of 0 gives the empty table. `selected` holds row ids, which are user names.
VeltrinTable *peopleTable(int count, QSet<QString> selected)
{
    static const QStringList first = {"Ada", "Grace",    "Alan",   "Edsger",  "Barbara",
                                      "Ken", "Margaret", "Dennis", "Frances", "Niklaus"};
    static const QStringList last = {"Lovelace", "Hopper",   "Turing",  "Dijkstra", "Liskov",
                                     "Thompson", "Hamilton", "Ritchie", "Allen",    "Wirth"};
    std::vector<Person> people;
    for (int i = 0; i < count; ++i) {
        const QString f = first[i % first.size()];
        // The last name moves on by one place after every ten people, so pairs do not repeat
        // within the first hundred: i = 0 gives Ada Lovelace, i = 10 gives Ada Hopper and i = 20
        // gives Ada Turing.
        const QString l = last[(i / first.size() + i) % last.size()];
        // From i = 10 on the number is added to the user name, as in "ada.hopper10", which keeps
        // the ids unique even when a name pair comes round again. Each person signed in one day
        // (86400 seconds) after the one before. The sum is worked out as an int and fits for i up
        // to 5179.
        people.push_back({f + " " + l,
                          f.toLower() + "." + l.toLower() + (i >= 10 ? QString::number(i) : QString()), i % 4,
                          1700000000 + i * 86400});
    }
    // These two lists must stay the same length and in the same order, as p.state indexes both.
    // They are static because the cell functions below use them without capturing them, long after
    // this function has returned.
    static const QStringList states = {"Active", "Locked", "Disabled", "Offboarded"};
    static const std::vector<VeltrinTone> tones = {VeltrinTone::success, VeltrinTone::warning,
                                                   VeltrinTone::danger, VeltrinTone::neutral};
    auto *table = new VeltrinTable(VeltrinTableProps<Person>{
        .columns =
            {{.id = "name",
              .label = "Name",
              .cell = [](const Person &p) { return VeltrinCell(p.name); },
              .sortKey = [](const Person &p) { return VeltrinSortKey(p.name); },
              .flex = 3},
             {.id = "user",
              .label = "User name",
              .cell = [](const Person &p) { return VeltrinCell(p.user); },
              .sortKey = [](const Person &p) { return VeltrinSortKey(p.user); },
              .flex = 2},
             {.id = "state",
              .label = "State",
              .cell = [](const Person &p) { return VeltrinCell::badgeOf(states[p.state], tones[p.state]); },
              .sortKey = [](const Person &p) { return VeltrinSortKey(qint64(p.state)); },
              .width = 100},
             {.id = "last",
              .label = "Last sign-in",
              .cell =
                  [](const Person &p) {
                      // Formatted in UTC, so the picture does not depend on the machine's time
                      // zone. The first person's 1700000000 reads 14 Nov 2023 22:13.
                      return VeltrinCell(
                          QDateTime::fromSecsSinceEpoch(p.last, Qt::UTC).toString("d MMM yyyy HH:mm"));
                  },
              .sortKey = [](const Person &p) { return VeltrinSortKey(p.last); },
              .flex = 2}},
        .rows = people,
        .rowId = [](const Person &p) { return p.user; },
        .selected = std::move(selected),
        .initialSortColumn = "name",
        .rowHeight = 28,
        .emptyText = "Nobody matches"});
    return table;
}

// Shows the panels twice over: as still samples in the page, with callbacks that do nothing, and
// behind two buttons that open real overlays on `app`. The button callbacks keep the pointer, so
// `app` must outlive them.
QWidget *overlayRows(VeltrinApp *app)
{
    // The three overlay panels drawn in place, over a patch of the barrier's colour.
    auto *barrier = new GalleryBarrier;
    auto *layout = new QHBoxLayout(barrier);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->addWidget(
        new VeltrinBanner({"Only an identity-admin can approve this.", VeltrinTone::warning}));
    formColumn->addWidget(new VeltrinFormRow(
        {.label = "Reason",
         .field = new VeltrinTextField({.placeholder = "Why", .maxLines = 3, .minLines = 2}),
         .help = "Required. It is kept in the audit.",
         .labelWidth = 70}));
    auto *sheet = new VeltrinSheet(
        {.title = "Disable ada.lovelace",
         .subtitle = "She can no longer sign in until someone enables her again.",
         .content = form,
         .actions = {button({.label = "Cancel", .onPressed = [] {}}),
                     button(
                         {.label = "Disable…", .onPressed = [] {}, .kind = VeltrinButtonKind::destructive})},
         .width = 480});
    // Pins the panel to the height it asks for, since here a page layout places it and not the
    // overlay code.
    sheet->setFixedHeight(sheet->sizeHint().height());
    layout->addWidget(sheet, 0, Qt::AlignTop);

    auto *side = new QVBoxLayout;
    side->setSpacing(24);
    auto *alert =
        new VeltrinAlert("Changed by someone else",
                         "The person changed since you opened it. The newest version is shown now.", [] {});
    alert->setFixedHeight(alert->sizeHint().height());
    side->addWidget(alert);
    auto *menu = new MenuPanel({{.label = "Never", .icon = {}},
                                {.label = "30 days", .icon = VeltrinGlyph::check},
                                {.label = "On a date…", .icon = {}}},
                               140, [](int) {});
    menu->setFixedSize(menu->sizeHint());
    // Shows the third entry as hovered. The attribute is set along with the event because Qt
    // normally sets it itself when a real pointer enters. The index needs the three entries above.
    menu->rows().at(2)->setAttribute(Qt::WA_UnderMouse);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent() delivers at once and does not take ownership, so an event on the stack is fine.
    QApplication::sendEvent(menu->rows().at(2), &enter);
    side->addWidget(menu);
    side->addStretch(1);
    layout->addLayout(side);
    layout->addStretch(1);

    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(barrier);
    column->addWidget(row({
        button({.label = "Open a sheet…",
                .onPressed =
                    [app] {
                        // The sheet is built only when the button is pressed, once per opening.
                        // The handle is passed in so that the "Done" button can close the very
                        // overlay it sits in.
                        showVeltrinSheet(app, [](VeltrinOverlayHandle handle) {
                            return new VeltrinSheet(
                                {.title = "A sheet",
                                 .subtitle = "Escape or a click outside closes it.",
                                 .content =
                                     new VeltrinTextField({.placeholder = "Type here", .autofocus = true}),
                                 .actions = {new VeltrinButton({.label = "Done",
                                                                .onPressed = [handle] { handle.close(true); },
                                                                .kind = VeltrinButtonKind::primary})}});
                        });
                    }}),
        button({.label = "Show an alert…",
                .onPressed = [app] { showVeltrinDialog(app, "The export was saved.", "Export saved"); }}),
    }));
    return w;
}

// Puts a whole window layout into one row of the page: sidebar, navigation bar, table and detail
// pane.
QWidget *frameRow()
{
    auto *sidebar = new VeltrinSidebar({.items = {{"people", "People", VeltrinGlyph::people, {}},
                                                  {"apps", "Apps", VeltrinGlyph::apps, {}},
                                                  {"approvals", "Approvals", VeltrinGlyph::approvals, "7"},
                                                  {"audit", "Audit", VeltrinGlyph::audit, {}},
                                                  {"system", "System", VeltrinGlyph::system, {}},
                                                  {"me", "Me", VeltrinGlyph::me, {}}},
                                        .selectedId = "people",
                                        .header =
                                            [] {
                                                // An empty header of fixed height, which only keeps
                                                // the sidebar's first entry away from the top edge.
                                                auto *gap = new QWidget;
                                                gap->setFixedHeight(14);
                                                return gap;
                                            }(),
                                        .footer = caption("Live")});
    auto *detail = new VeltrinScaffold(
        {.navBar = new VeltrinNavBar({.title = "Ada Lovelace", .subtitle = "ada.lovelace"}),
         .bodyContent = new VeltrinEmpty({.message = "Loading…", .loading = true})});
    // The id matches the second person made by peopleTable(): i = 1 gives "Grace" and "Hopper",
    // hence "grace.hopper". Changing the name lists would leave this selection without a row.
    auto *pane = new VeltrinSplitPane({.main = peopleTable(40, {"grace.hopper"}),
                                       .detail = detail,
                                       .detailWidth = 320,
                                       .minDetailWidth = 320});
    auto *content = new VeltrinScaffold(
        {.navBar = new VeltrinNavBar({.title = "People",
                                      .subtitle = "40 people",
                                      .actions = {new VeltrinSearchField({.placeholder = "Search"}),
                                                  new VeltrinButton({.label = "New person…",
                                                                     .icon = VeltrinGlyph::plus,
                                                                     .onPressed = [] {},
                                                                     .kind = VeltrinButtonKind::primary})}}),
         .bodyContent = pane});
    auto *split = new VeltrinSplitView(
        {.sidebar = sidebar, .content = content, .showSidebar = true, .sidebarWidth = 200});
    // Keeps the frame short within the page: 40 rows of height 28 come to 1120, far more than fits
    // here, so the sample also shows a table longer than its view.
    split->setFixedHeight(360);
    // Sends the fourth sidebar row an enter event, so that it is drawn as hovered next to the
    // selected one.
    auto *hover = sidebar->rows().at(3);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hover, &enter);
    return split;
}

QWidget *emptyRow()
{
    auto *a = new VeltrinEmpty({.message = "Loading…", .loading = true});
    auto *b = new VeltrinEmpty({.message = "Select a person"});
    auto *c = peopleTable(0, {});
    // The list type is spelled out because the pointers have different types, from which a braced
    // list could not deduce one.
    for (auto *w : std::initializer_list<QWidget *>{a, b, c})
        w->setFixedSize(240, 110);
    return row({a, b, c}, 16);
}

// `page` in a scroll area named after the page's pictures.
QScrollArea *scrolling(QWidget *page, const QString &name)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    // Has to come after setWidget(), which turns the page's background filling on. With it off
    // here and on the viewport, whatever lies behind the scroll area shows through.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // writeGalleryShots() uses this name as the start of the picture's file name, so two pages
    // with the same name would overwrite each other's pictures.
    scroll->setObjectName(name);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which scroll into view
    return scroll;
}

} // namespace

// Leaves 16 below each section; makeGallery() sets its column spacing to 0, so this margin is the
// whole gap between sections.
VeltrinSection *gallerySection(const QString &title, std::vector<QWidget *> rows, const QString &footnote)
{
    return new VeltrinSection({.sectionTitle = title,
                               .footnote = footnote,
                               .rows = std::move(rows),
                               .margin = QMargins(0, 0, 0, 16)});
}

// Reads the barrier colour at each paint, so a repaint after an appearance switch is enough.
// Without a pen the patch has no outline.
void GalleryBarrier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeltrinTheme::palette().barrier);
    p.drawRoundedRect(rect(), 8, 8);
}

// Builds the kit page first, then one page for each entry of `pages`, and returns the app without
// showing it. Each entry's build() is called once, here.
VeltrinApp *makeGallery(std::vector<GalleryPage> pages)
{
    auto *page = new QWidget;
    // Created before the sections because some builders take it, and the overlay buttons keep it
    // for later.
    auto *app = new VeltrinApp(
        {.home = nullptr, .appTitle = "Veltrin kit", .theme = {}, .navigatorKey = {}, .builder = {}});
    std::vector<VeltrinButton *> hover, press;
    VeltrinButton *focus = nullptr;

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(gallerySection("Palette", {paletteRows()}));
    column->addWidget(gallerySection("Text", {textRows()}));
    column->addWidget(gallerySection("Buttons", {buttonRows(hover, press, focus)},
                                     "Rows: primary, secondary, destructive, plain."));
    column->addWidget(gallerySection("Fields", {fieldRows(app)}));
    column->addWidget(gallerySection("Choices", {choiceRows(app)}));
    column->addWidget(gallerySection("Badges and banners", {statusRows()}));
    column->addWidget(gallerySection("Icons", {iconRow()}));
    column->addWidget(gallerySection("Empty states", {emptyRow()}));
    column->addWidget(gallerySection(
        "Section",
        {new VeltrinFormRow(
             {.label = "Created",
              .field = new VeltrinSelectableText({.textValue = "3 Mar 2024 09:12 by grace.hopper"}),
              .labelWidth = 110}),
         new VeltrinFormRow({.label = "Last sign-in",
                             .field = new VeltrinSelectableText({.textValue = "never"}),
                             .labelWidth = 110}),
         new VeltrinFormRow(
             {.label = "Note",
              .field = new VeltrinSelectableText(
                  {.textValue = "Selectable text wraps over as many lines as it needs; select and copy it."}),
              .labelWidth = 110})},
        "A footnote in caption style."));
    column->addWidget(gallerySection("Frame: split view, sidebar, nav bar, split pane, table", {frameRow()}));
    column->addWidget(gallerySection("Overlays: sheet, alert and menu", {overlayRows(app)}));

    auto *stack = new QStackedWidget;
    stack->setObjectName("gallery-pages");
    stack->addWidget(scrolling(page, "gallery"));
    VeltrinOptions<int> titles = {{0, "Kit"}};
    for (const auto &more : pages) {
        // count() is read before the page is added, so it is the index that page is about to get:
        // the kit page holds 0, the first extra page gets 1. The switcher relies on these numbers
        // being stack indexes.
        titles.push_back({stack->count(), more.title});
        stack->addWidget(scrolling(more.build(), more.fileName));
    }
    // Starts with empty props; the first call of `choose` fills in titles, value and callback.
    auto *switcher = new VeltrinSegmented(VeltrinSegmentedProps<int>{});
    auto choose = std::make_shared<std::function<void(const int &)>>();
    *choose = [stack, switcher, titles, weak = std::weak_ptr(choose)](const int &index) {
        // Switches the page and then tells the switcher, so the two agree after every click.
        // `titles` was copied into this function when it was made, so it has to be created after
        // the loop that fills the list.
        stack->setCurrentIndex(index);
        switcher->setProps(VeltrinSegmentedProps<int>{
            .options = titles, .value = index, .onChanged = [choose = weak.lock()](const int &i) {
                (*choose)(i);
            }});
    };
    (*choose)(0);
    switcher->setVisible(titles.size() > 1);

    auto *scaffold = new VeltrinScaffold(
        {.navBar = new VeltrinNavBar(
             {.title = "Veltrin kit",
              .subtitle = "Every control, state and overlay",
              .actions =
                  {switcher,
                   new VeltrinButton({.label = "Light",
                                      .onPressed = [] { VeltrinTheme::force(VeltrinBrightness::light); },
                                      .compact = true}),
                   new VeltrinButton({.label = "Dark",
                                      .onPressed = [] { VeltrinTheme::force(VeltrinBrightness::dark); },
                                      .compact = true}),
                   new VeltrinButton({.label = "System",
                                      .onPressed = [] { VeltrinTheme::force(std::nullopt); },
                                      .compact = true})}}),
         .bodyContent = stack});
    scaffold->setParent(app->navigator()->home());
    // The app was given no home widget, so the navigator's own home is filled here. It must not
    // have a layout yet, as Qt does not replace an existing one.
    auto *homeLayout = new QVBoxLayout(app->navigator()->home());
    homeLayout->setContentsMargins(0, 0, 0, 0);
    homeLayout->addWidget(scaffold);

    // States that need the pointer or the keyboard, set by hand for the picture.
    for (auto *b : hover) {
        // No real pointer is involved, so no leave event follows by itself and the hover look
        // remains for the picture.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(b, &enter);
    }
    for (auto *b : press) {
        // Only the press is sent and never the release, so the button stays held down and no click
        // is completed.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(b, &down);
    }
    QObject::connect(focus, &QObject::destroyed, [] {});
    // Focus cannot be given yet, because the window is not shown. The button travels as a property
    // of the app, since the app is all that this function returns.
    app->setProperty("galleryFocus", QVariant::fromValue<QObject *>(focus));
    return app;
}

// Writes two PNG files per page into `dir`, such as gallery-light.png and gallery-dark.png, and
// returns false at the first failure, leaving earlier pictures in place. Afterwards the window
// stays resized, the last page stays current and the appearance stays pinned, to dark after a full
// run; VeltrinTheme::force(std::nullopt) follows the platform again.
bool writeGalleryShots(VeltrinApp *app, const QString &dir)
{
    // mkpath() creates missing parent folders too and also succeeds when the folder already
    // exists.
    if (!QDir().mkpath(dir))
        return false;
    auto *stack = app->findChild<QStackedWidget *>("gallery-pages");
    app->resize(1100, 800);
    app->show();
    // The property gives null when it was never set, and the step is then skipped. The window has
    // to be shown and active before a child can really get the focus; the Tab reason marks it as
    // coming from the keyboard, which is the state the sample stands for.
    if (auto *focus = qobject_cast<QWidget *>(app->property("galleryFocus").value<QObject *>())) {
        app->activateWindow();
        focus->setFocus(Qt::TabFocusReason);
    }
    // Lets the showing, activation and first layout take place, so that the heights read below are
    // real ones.
    QApplication::processEvents();
    for (int i = 0; i < stack->count(); ++i) {
        stack->setCurrentIndex(i);
        // The cast relies on makeGallery() adding every page to this stack through scrolling().
        auto *scroll = static_cast<QScrollArea *>(stack->widget(i));
        // Tall enough that nothing scrolls: the picture is the whole page.
        const int pageHeight = scroll->widget()->sizeHint().height();
        // The window's height minus the viewport's is what the navigation bar and frame take up.
        // With a window of 800, a viewport of 740 and a page of 2000, the new height is 800 - 740
        // + 2000 = 2060, which leaves the viewport exactly 2000.
        app->resize(1100, app->height() - scroll->viewport()->height() + pageHeight);
        for (const auto &[brightness, suffix] : {std::pair{VeltrinBrightness::light, "-light.png"},
                                                 std::pair{VeltrinBrightness::dark, "-dark.png"}}) {
            VeltrinTheme::force(brightness);
            // Has to run between the switch and the grab, so that pending layout and repaint
            // events from the resize and the new palette are handled before the picture is taken.
            QApplication::processEvents();
            const QString name = scroll->objectName() + QString::fromLatin1(suffix);
            // save() picks the format from the file name's ending, here PNG.
            if (!app->grab().save(QDir(dir).filePath(name)))
                return false;
        }
    }
    return true;
}

} // namespace quorvel
