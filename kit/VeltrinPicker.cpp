/*
 * Lets the user search a set of entries and pick one, through a search field, a scrolling list of
 * matches and a caption naming the chosen entry. A change of the query runs filter(), which
 * rebuilds m_matches; the list, the keys and the accessible items all number rows by position in
 * it, not by position in the entries. The current row is the highlight that the keys move, while
 * the chosen entry comes from the owner's props. choose() only reports a key to the owner, and the
 * check mark moves once setProps() brings the new value back. Keyboard focus stays in the search
 * field, whose keys the picker intercepts.
 */
#include "kit/VeltrinPicker.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTextField.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The space for the check mark is kept in each row, marked or not, so that titles line up at x = 8
// + 13 + 6 = 27.
constexpr int padX = 8;
constexpr int checkSize = 13;
constexpr int checkGap = 6;
constexpr int detailGap = 6;

} // namespace

PickerList::PickerList(VeltrinPicker *picker) : QAbstractScrollArea(picker), m_picker(picker)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // the keys come through the search field
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Leaves the one-pixel outline of the box uncovered. The picker paints that box behind the
    // list, which is also why neither the list nor its viewport fills a background.
    setViewportMargins(1, 1, 1, 1);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    VeltrinTheme::follow(this);
}

// The result is in the list's coordinates, not the viewport's, and lies outside the viewport for a
// row that is scrolled away.
QRect PickerList::rowRect(int index) const
{
    const int y = index * rowHeight - verticalScrollBar()->value();
    return {viewport()->x(), viewport()->y() + y, viewport()->width(), rowHeight};
}

// Scrolls as little as possible: a row above the view goes to its top edge, one below goes to its
// bottom edge, and a visible row moves nothing. With rows 20 high, a page of 100 and no scrolling,
// row 7 ends at 160, so the bar goes to 60. An index of -1 means no current row and is ignored.
void PickerList::reveal(int index)
{
    const int page = viewport()->height();
    if (index < 0 || page <= 0)
        return;
    const int top = index * rowHeight;
    auto *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + rowHeight > bar->value() + page)
        bar->setValue(top + rowHeight - page);
}

// Has to run after the matches or the height change, because the scroll bar clamps its value to
// this range and reveal() relies on that. Thirty rows of 20 in a page of 100 give a maximum of
// 500; matches that fit give 0.
void PickerList::refresh()
{
    const int content = int(m_picker->matches().size()) * rowHeight;
    const int page = std::max(0, viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(rowHeight);
    viewport()->update();
}

void PickerList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

void PickerList::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const auto &matches = m_picker->matches();
    if (matches.empty()) {
        VeltrinLabel::paintElided(p, QRectF(viewport()->rect()).adjusted(padX, 0, -padX, 0),
                                  m_picker->props().emptyText, VeltrinText::secondary(), Qt::AlignCenter);
        return;
    }
    const int top = verticalScrollBar()->value();
    const int first = top / rowHeight;
    // Rows cut by either edge are included. With rows 20 high, a scroll of 30 and a height of 100,
    // rows 1 to 6 are drawn, the first at y = -10 and the last at y = 90. The minimum keeps the
    // index inside the matches.
    const int last = std::min(int(matches.size()) - 1, (top + viewport()->height()) / rowHeight);
    const VeltrinPickerEntry *chosen = m_picker->chosen();
    // The highlight takes the accent colour only while the search field has focus; otherwise it is
    // drawn in the pressed colour and the text keeps its normal colours.
    const bool focused = m_picker->field()->editor()->hasFocus();
    for (int i = first; i <= last; ++i) {
        const auto &entry = m_picker->match(i);
        const QRectF row(0, i * rowHeight - top, viewport()->width(), rowHeight);
        QColor fg = pal.text;
        QColor secondary = pal.textSecondary;
        if (i == m_picker->current()) {
            p.setPen(Qt::NoPen);
            p.setBrush(focused ? pal.accent : pal.pressed);
            p.drawRoundedRect(row.adjusted(2, 1, -2, -1), 4, 4);
            if (focused)
                fg = secondary = pal.onAccent;
        }
        qreal x = padX;
        if (chosen && entry.key == chosen->key)
            paintVeltrinGlyph(p, QRectF(x, row.y() + (rowHeight - checkSize) / 2.0, checkSize, checkSize),
                              VeltrinGlyph::check, fg);
        x += checkSize + checkGap;
        const auto titleStyle = VeltrinText::body(fg);
        const qreal room = row.width() - x - padX;
        // The title takes its natural width and the detail gets what is left. The extra pixel
        // keeps rounding from eliding a title that fits. With 200 of room and a title of 120, the
        // title gets 121 and the detail 200 - 121 - 6 = 73.
        const qreal titleWidth =
            std::min(room, QFontMetricsF(titleStyle.font).horizontalAdvance(entry.title) + 1);
        VeltrinLabel::paintElided(p, QRectF(x, row.y(), titleWidth, rowHeight), entry.title, titleStyle,
                                  Qt::AlignLeft | Qt::AlignVCenter);
        if (!entry.detail.isEmpty() && room - titleWidth > detailGap)
            VeltrinLabel::paintElided(
                p, QRectF(x + titleWidth + detailGap, row.y(), room - titleWidth - detailGap, rowHeight),
                entry.detail, VeltrinText::body(secondary), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void PickerList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int y = event->position().toPoint().y() - viewport()->y() + verticalScrollBar()->value();
    const int index = y / rowHeight;
    m_picker->field()->editor()->setFocus(Qt::MouseFocusReason);
    // The test on y is needed because integer division rounds towards zero, which would turn a
    // small negative y into row 0. choose() comes last because it runs the owner's callback.
    if (y >= 0 && index < int(m_picker->matches().size())) {
        m_picker->setCurrent(index);
        m_picker->choose(index);
    }
}

// m_query must be initialised before m_field, whose props take it. The signal is connected before
// the first setProps(), and the child widgets are freed with the picker as their parent.
VeltrinPicker::VeltrinPicker(Props props, QWidget *parent)
    : QWidget(parent), m_query(new VeltrinTextController({}, this)),
      m_field(new VeltrinSearchField({.controller = m_query}, this)), m_list(new PickerList(this)),
      m_chosen(new VeltrinLabel({.style = {.role = VeltrinTextRole::caption}}, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_field);
    layout->addWidget(m_list);
    layout->addWidget(m_chosen);
    setFocusProxy(m_field->editor());
    m_field->editor()->installEventFilter(this);
    connect(m_query, &VeltrinTextController::changed, this, [this] {
        filter();
        // Typing makes the best match current, so that Return takes it.
        setCurrent(m_matches.empty() ? -1 : 0);
    });
    setProps(std::move(props));
}

void VeltrinPicker::setProps(Props props)
{
    // Compared before the props are moved in. When the entries are unchanged, for example when the
    // owner only hands back a new value, the query's matches, the current row and the scroll
    // position all stay as they are.
    const bool sameEntries = props.entries == m_props.entries;
    m_props = std::move(props);
    m_field->setProps({.controller = m_query, .placeholder = m_props.placeholder, .width = m_props.width});
    // The two extra pixels make up for the viewport's margins at the top and bottom, so that whole
    // rows fit.
    m_list->setFixedSize(m_props.width, m_props.rows * PickerList::rowHeight + 2);
    setFixedWidth(m_props.width);
    if (!sameEntries) {
        m_haystack.clear();
        m_haystack.reserve(m_props.entries.size());
        // Lower-cased once here so that filter() need not do it for each keystroke. The line break
        // keeps a match from running from the title into the detail: "bc" does not find the title
        // "ab" with the detail "cd".
        for (const auto &entry : m_props.entries)
            m_haystack.push_back((entry.title + QLatin1Char('\n') + entry.detail).toLower());
        filter();
        // With no query, new entries leave no row current, so Return chooses nothing until the
        // user types or moves.
        setCurrent(m_matches.empty() || query().isEmpty() ? -1 : 0);
    }
    showChosen();
    m_list->viewport()->update();
}

void VeltrinPicker::paintEvent(QPaintEvent *)
{
    // The list's box, under the rows it draws.
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, m_list->geometry(), 6, pal.control, pal.separator);
}

// Trimming makes a query of spaces count as empty, which matches all entries.
QString VeltrinPicker::query() const
{
    return m_query->text().trimmed();
}

// Matches keep the order of the entries. The old current row would point into the previous
// matches, so it is cleared, and callers set a new one afterwards. The event tells screen readers
// that the rows have been renumbered.
void VeltrinPicker::filter()
{
    const QString needle = query().toLower();
    m_matches.clear();
    m_matches.reserve(m_haystack.size());
    for (int i = 0; i < int(m_haystack.size()); ++i) {
        if (needle.isEmpty() || m_haystack[size_t(i)].contains(needle))
            m_matches.push_back(i);
    }
    m_current = -1;
    m_list->verticalScrollBar()->setValue(0);
    m_list->refresh();
    QAccessibleEvent event(m_list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

// Searches all entries rather than the matches, so the caption survives a query that hides the
// chosen one. The result is null without a value or when no entry has its key. The pointer leads
// into m_props and must not be kept across setProps().
const VeltrinPickerEntry *VeltrinPicker::chosen() const
{
    if (!m_props.value)
        return nullptr;
    for (const auto &entry : m_props.entries) {
        if (entry.key == *m_props.value)
            return &entry;
    }
    return nullptr;
}

// The title "Lisbon" with the detail "Portugal" gives "Lisbon (Portugal)".
QString VeltrinPicker::spoken(const VeltrinPickerEntry &entry)
{
    return entry.detail.isEmpty() ? entry.title
                                  : entry.title + QStringLiteral(" (") + entry.detail + QLatin1Char(')');
}

void VeltrinPicker::showChosen()
{
    const auto *entry = chosen();
    m_chosen->setProps({.text = entry ? spoken(*entry) : m_props.noneChosen,
                        .style = {.role = VeltrinTextRole::caption,
                                  .color = entry ? VeltrinColor::text : VeltrinColor::textTertiary}});
    m_chosen->setVisible(entry || !m_props.noneChosen.isEmpty());
    QAccessibleValueChangeEvent event(this, entry ? spoken(*entry) : QString());
    QAccessible::updateAccessibility(&event);
}

// An index past the end becomes the last match, or -1 when there are none. With -1 the highlight
// goes away and no event is sent.
void VeltrinPicker::setCurrent(int index)
{
    if (index >= int(m_matches.size()))
        index = int(m_matches.size()) - 1;
    m_current = index;
    m_list->reveal(index);
    m_list->viewport()->update();
    if (index >= 0) {
        QAccessibleEvent event(m_list, QAccessible::ActiveDescendantChanged);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

void VeltrinPicker::choose(int index)
{
    if (index < 0 || index >= int(m_matches.size()))
        return;
    // The owner may rebuild the picker from inside the callback: keep our own copy.
    const QString key = match(index).key;
    // The callback is copied as well, since setProps() called from inside it would replace the
    // function while it runs.
    if (auto onChanged = m_props.onChanged)
        onChanged(key);
}

void VeltrinPicker::setAccessibleLabel(const QString &name, const QString &description)
{
    setAccessibleName(name);
    setAccessibleDescription(description);
    m_field->setAccessibleLabel(name, description);
}

bool VeltrinPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->editor()) {
        // Only a repaint, as the highlight's colour depends on focus; the event still reaches the
        // editor.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            m_list->viewport()->update();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const int last = int(m_matches.size()) - 1;
            // One row less than is visible, so that a row of the old page stays in sight: 8 rows
            // move by 7. A picker with one row still moves by 1.
            const int page = std::max(1, m_props.rows - 1);
            switch (key->key()) {
            case Qt::Key_Down:
                setCurrent(std::min(last, m_current + 1));
                return true;
            case Qt::Key_Up:
                // The lower bound is row 0 when there are matches and -1 when there are none. Up
                // from no current row therefore lands on row 0, but never on a row that does not
                // exist.
                setCurrent(std::max(std::min(0, last), m_current - 1));
                return true;
            case Qt::Key_PageDown:
                setCurrent(std::min(last, m_current + page));
                return true;
            case Qt::Key_PageUp:
                setCurrent(std::max(std::min(0, last), m_current - page));
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Without a current row the key is not consumed and goes on to the editor.
                if (m_current >= 0) {
                    choose(m_current);
                    return true;
                }
                break;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The picker reads as an editable choice whose value is the chosen entry.
class PickerAccessible : public KitWidgetAccessible {
public:
    explicit PickerAccessible(VeltrinPicker *picker)
        : KitWidgetAccessible(picker, QAccessible::ComboBox,
                              [picker] { return picker->props().placeholder; }),
          m_picker(picker)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Gives the same text that showChosen() sends with its value change event.
        if (t == QAccessible::Value) {
            const auto *entry = m_picker->chosen();
            return entry ? VeltrinPicker::spoken(*entry) : QString();
        }
        return KitWidgetAccessible::text(t);
    }

private:
    VeltrinPicker *m_picker;
};

// The list of matches: one item per match, created when a reader asks for it.
class PickerListAccessible : public KitWidgetAccessible, public KitPartOwner {
public:
    explicit PickerListAccessible(PickerList *list)
        : KitWidgetAccessible(list, QAccessible::List,
                              [list] {
                                  auto *picker = QAccessible::queryAccessibleInterface(list->picker());
                                  return picker ? picker->text(QAccessible::Name) : QString();
                              }),
          m_list(list)
    {
    }

    int childCount() const override { return int(m_list->picker()->matches().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_parts.get(const_cast<PickerListAccessible *>(this), index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The parent is compared too, because an item of another list could carry the same key.
        auto *part = dynamic_cast<const KitPartAccessible *>(child);
        return part && child->parent() == this ? part->key() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Reverses rowRect() using only the vertical position. A point above the viewport is
        // turned away explicitly, since the division could round it to row 0; one below the last
        // match gets null from child().
        const QPoint local = m_list->mapFromGlobal(QPoint(x, y));
        const int index = (local.y() - m_list->viewport()->y() + m_list->verticalScrollBar()->value()) /
                          PickerList::rowHeight;
        return local.y() >= m_list->viewport()->y() ? child(index) : nullptr;
    }

    QAccessibleInterface *ownerInterface() const override { return const_cast<PickerListAccessible *>(this); }
    // A reader may hold an item after a new query has shortened the list, so the key is checked
    // before match() is called with it.
    bool partValid(int key) const override { return key >= 0 && key < childCount(); }
    int partIndex(int key) const override { return key; }
    QAccessible::Role partRole(int) const override { return QAccessible::ListItem; }
    QString partText(int key, QAccessible::Text t) const override
    {
        return t == QAccessible::Name && partValid(key) ? VeltrinPicker::spoken(m_list->picker()->match(key))
                                                        : QString();
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State s;
        if (!partValid(key))
            return s;
        auto *picker = m_list->picker();
        const auto *chosen = picker->chosen();
        s.selectable = true;
        // Selected marks the owner's chosen entry, while focused and active mark the highlighted
        // row, so the two can be on different items.
        s.selected = chosen && chosen->key == picker->match(key).key;
        s.focusable = true;
        s.focused = s.active = key == picker->current();
        const QRect row = m_list->rowRect(key);
        s.invisible = s.offscreen = !row.intersects(m_list->viewport()->geometry());
        return s;
    }
    QRect partRect(int key) const override
    {
        const QRect local = m_list->rowRect(key);
        return globalRect(m_list, local);
    }
    bool canPress(int key) const override { return partValid(key); }
    // Reports the entry as a click does but leaves the highlight where it is. choose() ignores a
    // key that is out of range.
    void press(int key) override { m_list->picker()->choose(key); }

private:
    PickerList *m_list;
    KitParts m_parts;
};

} // namespace

QAccessibleInterface *VeltrinPicker::createAccessible()
{
    return new PickerAccessible(this);
}

QAccessibleInterface *PickerList::createAccessible()
{
    return new PickerListAccessible(this);
}

} // namespace quorvel
