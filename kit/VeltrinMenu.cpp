/*
 * Shows a pop-up list of choices on a layer over the window and suspends the caller until that
 * layer closes. The layer calls back to place the panel whenever it is laid out, and the panel
 * then sizes its scroll area and rows. A click, Return or an accessible action ends in the row's
 * callback, which hands the row's index to a function that closes the layer and then runs the
 * item's action. Rows find their panel through their parents and ask it for neighbours, page size
 * and type-ahead; keyboard focus marks the current row.
 */
#include "kit/VeltrinMenu.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinOverlay.h"
#include "kit/VeltrinTheme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace quorvel {

namespace {

// Both naturalWidth and paintEvent count with these; if they differed, labels would be cut or
// leave a gap.
constexpr int iconSize = 13;
constexpr int iconGap = 6;

// The panel that holds a row, above the scroll area between them.
MenuPanel *menuPanelOf(const MenuRow *row)
{
    for (QWidget *w = row->parentWidget(); w; w = w->parentWidget()) {
        if (auto *panel = qobject_cast<MenuPanel *>(w))
            return panel;
    }
    return nullptr;
}

} // namespace

// In an area 800 wide, a panel 200 wide has maxX 800 - 200 - 4 = 596, so a position of 700 moves
// to 596. When the panel is too large, the outer max keeps the upper bound at 4, as std::clamp
// needs a range that is not reversed.
QPoint MenuLayout::place(QSize area, QSize panel, QPoint position)
{
    const int maxX = std::max(edge, area.width() - panel.width() - edge);
    const int maxY = std::max(edge, area.height() - panel.height() - edge);
    return {std::clamp(position.x(), edge, maxX), std::clamp(position.y(), edge, maxY)};
}

MenuRow::MenuRow(VeltrinMenuItem item, std::function<void()> onClick, QWidget *parent)
    : KitHoverRow(parent), m_item(std::move(item)), m_onClick(std::move(onClick))
{
    VeltrinTheme::follow(this);
}

// With an icon and a label 50.3 wide this is 16 + 19 + 50.3, rounded up to 86, so that the
// fraction does not cost the label its last letters.
int MenuRow::naturalWidth() const
{
    const qreal text = QFontMetricsF(VeltrinText::body().font).horizontalAdvance(m_item.label);
    return int(std::ceil(padding * 2 + (m_item.icon ? iconSize + iconGap : 0) + text));
}

void MenuRow::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fg = pal.text;
    if (isHovered() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(rect(), 4, 4);
        fg = pal.onAccent;
    }
    qreal x = padding;
    if (m_item.icon) {
        paintVeltrinGlyph(p, QRectF(x, (height - iconSize) / 2.0, iconSize, iconSize), *m_item.icon, fg);
        x += iconSize + iconGap;
    }
    VeltrinLabel::paintElided(p, QRectF(x, 0, width() - x - padding, height), m_item.label,
                              VeltrinText::body(fg), Qt::AlignLeft | Qt::AlignVCenter);
}

void MenuRow::keyPressEvent(QKeyEvent *event)
{
    auto *panel = menuPanelOf(this);
    // A row outside a panel counts as a list of one, so the movement keys lead back to itself and
    // the index stays valid.
    const auto rows = panel ? panel->rows() : QList<MenuRow *>{this};
    const int at = int(rows.indexOf(this));
    const int last = int(rows.size()) - 1;
    const int page = panel ? panel->rowsPerPage() : 1;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Down:
        // Down and Up wrap around the ends, while the page keys stop there: of 30 rows with a page
        // of 8, Page Down from 25 goes to 29.
        target = at < last ? at + 1 : 0;
        break;
    case Qt::Key_Up:
        target = at > 0 ? at - 1 : last;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    case Qt::Key_PageUp:
        target = std::max(0, at - page);
        break;
    case Qt::Key_PageDown:
        target = std::min(last, at + page);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        return;
    default:
        // Asked before Space is handled, so that a space can continue a typed prefix instead of
        // choosing the row. A key that type-ahead takes is used up even when no label matches.
        if (panel && panel->typesAhead(event)) {
            if (auto *typed = panel->typedAhead(this, event->text()))
                typed->setFocus(Qt::TabFocusReason);
            return;
        }
        if (event->key() == Qt::Key_Space) {
            activate();
            return;
        }
        KitHoverRow::keyPressEvent(event); // Escape goes on to the layer
        return;
    }
    const bool back = target < at;
    rows.at(target)->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void MenuRow::focusInEvent(QFocusEvent *event)
{
    KitHoverRow::focusInEvent(event);
    // Moving by keyboard only sets the focus; this is what scrolls the newly focused row into
    // view.
    if (auto *panel = menuPanelOf(this))
        panel->reveal(this);
    update();
}

void MenuRow::focusOutEvent(QFocusEvent *event)
{
    KitHoverRow::focusOutEvent(event);
    update();
}

MenuPanel::MenuPanel(std::vector<VeltrinMenuItem> items, int minWidth, std::function<void(int)> onChoose,
                     QWidget *parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_minWidth(minWidth)
{
    VeltrinTheme::follow(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the rows take the keys
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    m_rows.reserve(qsizetype(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        // The index is captured by value and is the item's place in `items`, which the caller's
        // list of actions follows too.
        auto *row = new MenuRow(
            std::move(items[i]), [onChoose, i] { onChoose(i); }, content);
        // Rows are placed by hand at fixed heights, with no layout; their width stays 0 until
        // resizeEvent knows the panel's.
        row->setGeometry(0, i * MenuRow::height, 0, MenuRow::height);
        m_rows.append(row);
    }
    content->resize(0, int(m_rows.size()) * MenuRow::height);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on; the panel paints the box
}

int MenuPanel::naturalWidth() const
{
    // Below zero means not yet measured. The rows do not change after construction, and an empty
    // panel's 0 counts as measured.
    if (m_naturalWidth < 0) {
        int widest = 0;
        for (auto *row : m_rows)
            widest = std::max(widest, row->naturalWidth());
        m_naturalWidth = widest;
    }
    return m_naturalWidth;
}

int MenuPanel::scrollBarWidth() const
{
    return m_scroll->verticalScrollBar()->sizeHint().width();
}

QSize MenuPanel::sizeHint() const
{
    // The frame is 2 * (1 + 4) = 10, so three rows ask for 66 + 10 = 76. The cap is applied last,
    // so maxWidth wins over a larger minimum width.
    const int frame = 2 * (1 + inset);
    const int width = std::min(std::max(naturalWidth() + frame, m_minWidth), maxWidth);
    return {width, int(m_rows.size()) * MenuRow::height + frame};
}

QSize MenuPanel::sizeWithin(QSize area) const
{
    QSize size = sizeHint();
    const int fitted = MenuLayout::fitHeight(area, size.height());
    // Ten rows want 230; an area 200 high allows 192, so the panel scrolls. It widens by the
    // scroll bar so that the labels keep their room, up to maxWidth.
    if (fitted < size.height())
        size = {std::min(size.width() + scrollBarWidth(), maxWidth), fitted};
    return size;
}

int MenuPanel::rowsPerPage() const
{
    // A panel 192 high gives 182 / 22 = 8 whole rows. At least 1, or the page keys would not move
    // in a very low panel.
    return std::max(1, (height() - 2 * (1 + inset)) / MenuRow::height);
}

void MenuPanel::reveal(MenuRow *row)
{
    m_scroll->ensureWidgetVisible(row, 0, 0);
}

bool MenuPanel::typesAhead(const QKeyEvent *event) const
{
    // Shift is allowed, for capitals; a key pressed with another modifier, such as Ctrl, is not
    // typing.
    return m_typeAhead.takes(event->text()) && !(event->modifiers() & ~Qt::ShiftModifier);
}

MenuRow *MenuPanel::typedAhead(MenuRow *from, const QString &text)
{
    // The labels are in row order, so the index that comes back picks the row directly; a negative
    // one means no match.
    QStringList labels;
    labels.reserve(m_rows.size());
    for (auto *row : std::as_const(m_rows))
        labels.append(row->item().label);
    const int index = m_typeAhead.type(labels, int(m_rows.indexOf(from)), text);
    return index >= 0 ? m_rows.at(index) : nullptr;
}

void MenuPanel::resizeEvent(QResizeEvent *)
{
    const int x = 1 + inset;
    const QRect inner = rect().adjusted(x, x, -x, -x);
    const int content = int(m_rows.size()) * MenuRow::height;
    // Decided here, not left to the scroll area, so that the rows are narrowed by the bar's width
    // exactly when the bar is shown.
    const bool scrolls = content > inner.height();
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setGeometry(inner);
    const int rowWidth = std::max(0, inner.width() - (scrolls ? scrollBarWidth() : 0));
    m_scroll->widget()->resize(rowWidth, content);
    for (auto *row : std::as_const(m_rows))
        row->resize(rowWidth, MenuRow::height);
    // A smaller panel may have pushed the focused row out of view.
    if (auto *focused = qobject_cast<MenuRow *>(focusWidget()))
        reveal(focused);
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The scroll area and its content fill no background, so this box shows behind the rows. Its
    // radius is that of the layer's shadow.
    paintVeltrinBox(p, rect(), 8, pal.menu, pal.separator);
}

QCoro::Task<> showVeltrinMenu(QWidget *context, std::vector<VeltrinMenuItem> items, QPoint position,
                              int minWidth)
{
    auto *navigator = VeltrinNavigator::of(context);
    // There is nothing to wait for without a navigator or items, and the code below counts on a
    // first row.
    if (!navigator || items.empty())
        co_return;
    // The caller gives window coordinates, but the panel is placed within the navigator, which may
    // not start at the window's corner.
    const QPoint inNavigator = navigator->mapFrom(navigator->window(), position);
    auto *layer = new VeltrinOverlay(
        {.barrier = Qt::transparent,
         .dismissible = true,
         .animated = false,
         .barrierLabel = QStringLiteral("Close menu"),
         .shadow = {.color = VeltrinTheme::palette().menuShadow, .dy = 6, .blur = 16, .radius = 8}},
        [inNavigator](QSize area, QWidget *panel) {
            // Runs at every layout of the layer, so a window that is resized cuts and moves the
            // menu again from the same asked position.
            auto *menu = qobject_cast<MenuPanel *>(panel);
            const QSize size = menu ? menu->sizeWithin(area) : panel->sizeHint();
            return QRect(MenuLayout::place(area, size, inNavigator), size);
        });
    layer->setObjectName(QStringLiteral("veltrin-menu-layer"));
    // Copied before `items` is moved into the panel, in the same order, so a row's index finds its
    // action. Shared, since each row's callback holds its own copy of the function.
    auto actions = std::make_shared<std::vector<std::function<void()>>>();
    for (const auto &item : items)
        actions->push_back(item.onSelected);
    const VeltrinOverlayHandle handle(layer);
    auto *panel = new MenuPanel(std::move(items), minWidth, [handle, actions](int index) {
        // Closing gives the focus back to where it was, so it comes first: after the action, it
        // could take the focus from something the action had opened. The layer is deleted later
        // from the event loop, so the row whose click is running still exists. An item without an
        // action just closes the menu.
        handle.close();
        if (const auto &action = (*actions)[index])
            action();
    });
    // The menu is named after the control that opened it; the keys start on its checked item.
    auto *opener = QAccessible::queryAccessibleInterface(context);
    const QString name = opener ? opener->text(QAccessible::Name) : QString();
    panel->setAccessibleName(name.isEmpty() ? QStringLiteral("Menu") : name);
    MenuRow *start = panel->rows().value(0);
    for (auto *row : panel->rows()) {
        // The rows need a focus policy to be given the keys; with several checked items, the last
        // one is the start.
        row->setFocusPolicy(Qt::StrongFocus);
        if (row->item().icon == VeltrinGlyph::check)
            start = row;
    }
    // The layer focuses its panel when shown, and the proxy passes that on to the starting row, so
    // both this and setPanel must come before openOn.
    panel->setFocusProxy(start);
    layer->setPanel(panel);
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro passes it on by reference.
    auto closed = layer->openOn(navigator, context);
    co_await closed;
}

namespace {

class MenuRowAccessible : public KitActionAccessible {
public:
    // The label is read when asked for, and the action runs the same callback as a click.
    explicit MenuRowAccessible(MenuRow *row)
        : KitActionAccessible(row, QAccessible::MenuItem, [row] { return row->item().label; },
                              {.run = [row] { row->activate(); }}),
          m_row(row)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        // The select marks its current option with a check mark.
        s.checkable = s.checked = m_row->item().icon == VeltrinGlyph::check;
        // The same condition that paints a row highlighted.
        s.hotTracked = m_row->hasFocus() || m_row->isHovered();
        return s;
    }
    // The menu, past the scroll area that holds the rows.
    QAccessibleInterface *parent() const override
    {
        // Assistive technology thus sees rows directly under the menu; a row without a panel keeps
        // its ordinary parent.
        auto *panel = menuPanelOf(m_row);
        return panel ? QAccessible::queryAccessibleInterface(panel) : KitActionAccessible::parent();
    }

private:
    MenuRow *m_row;
};

// The menu's items are its children, whatever scrolls them.
class MenuPanelAccessible : public KitWidgetAccessible {
public:
    explicit MenuPanelAccessible(MenuPanel *panel)
        : KitWidgetAccessible(panel, QAccessible::PopupMenu, {}), m_panel(panel)
    {
    }

    // Count, child and index all follow the order of rows(), so an index found for a row leads
    // back to that row.
    int childCount() const override { return int(m_panel->rows().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const auto rows = m_panel->rows();
        return index >= 0 && index < rows.size() ? QAccessible::queryAccessibleInterface(rows.at(index))
                                                 : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An object that is not a row casts to null, which is not in the list, so it gives -1 as a
        // null child does.
        return child ? int(m_panel->rows().indexOf(qobject_cast<MenuRow *>(child->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (auto *row : m_panel->rows()) {
            // The point is in screen coordinates, so each row's rectangle is mapped to the screen
            // before the test.
            if (row->isVisible() && QRect(row->mapToGlobal(QPoint()), row->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(row);
        }
        return nullptr;
    }

private:
    MenuPanel *m_panel;
};

} // namespace

QAccessibleInterface *MenuRow::createAccessible()
{
    return new MenuRowAccessible(this);
}

QAccessibleInterface *MenuPanel::createAccessible()
{
    return new MenuPanelAccessible(this);
}

} // namespace quorvel
