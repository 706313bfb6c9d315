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

#include <cmath>

namespace quorvel {

namespace {

constexpr int iconSize = 13;
constexpr int iconGap = 6;

} // namespace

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
    auto *panel = qobject_cast<MenuPanel *>(parentWidget());
    const auto rows = panel ? panel->rows() : QList<MenuRow *>{this};
    const int at = int(rows.indexOf(this));
    const int last = int(rows.size()) - 1;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Down:
        target = at < last ? at + 1 : 0;
        break;
    case Qt::Key_Up:
        target = at > 0 ? at - 1 : last;
        break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        target = 0;
        break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        target = last;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate();
        return;
    default:
        KitHoverRow::keyPressEvent(event); // Escape goes on to the layer
        return;
    }
    rows.at(target)->setFocus(event->key() == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void MenuRow::focusInEvent(QFocusEvent *event)
{
    KitHoverRow::focusInEvent(event);
    update();
}

void MenuRow::focusOutEvent(QFocusEvent *event)
{
    KitHoverRow::focusOutEvent(event);
    update();
}

MenuPanel::MenuPanel(std::vector<VeltrinMenuItem> items, int minWidth, std::function<void(int)> onChoose,
                     QWidget *parent)
    : QWidget(parent), m_minWidth(minWidth)
{
    VeltrinTheme::follow(this);
    for (int i = 0; i < int(items.size()); ++i)
        m_rows.append(new MenuRow(
            std::move(items[i]), [onChoose, i] { onChoose(i); }, this));
}

QSize MenuPanel::sizeHint() const
{
    int widest = 0;
    for (auto *row : m_rows)
        widest = std::max(widest, row->naturalWidth());
    const int frame = 2 * (1 + inset);
    const int width = std::min(std::max(widest + frame, m_minWidth), maxWidth);
    return {width, int(m_rows.size()) * MenuRow::height + frame};
}

void MenuPanel::resizeEvent(QResizeEvent *)
{
    const int x = 1 + inset;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setGeometry(x, x + i * MenuRow::height, width() - 2 * x, MenuRow::height);
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 8, pal.menu, pal.separator);
}

QCoro::Task<> showVeltrinMenu(QWidget *context, std::vector<VeltrinMenuItem> items, QPoint position,
                              int minWidth)
{
    auto *navigator = VeltrinNavigator::of(context);
    if (!navigator || items.empty())
        co_return;
    const QPoint inNavigator = navigator->mapFrom(navigator->window(), position);
    auto *layer = new VeltrinOverlay(
        {.barrier = Qt::transparent,
         .dismissible = true,
         .animated = false,
         .barrierLabel = QStringLiteral("Close menu"),
         .shadow = {.color = VeltrinTheme::palette().menuShadow, .dy = 6, .blur = 16, .radius = 8}},
        [inNavigator](QSize area, QWidget *panel) {
            const QSize size = panel->sizeHint();
            return QRect(MenuLayout::place(area, size, inNavigator), size);
        });
    layer->setObjectName(QStringLiteral("veltrin-menu-layer"));
    auto actions = std::make_shared<std::vector<std::function<void()>>>();
    for (const auto &item : items)
        actions->push_back(item.onSelected);
    const VeltrinOverlayHandle handle(layer);
    auto *panel = new MenuPanel(std::move(items), minWidth, [handle, actions](int index) {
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
        row->setFocusPolicy(Qt::StrongFocus);
        if (row->item().icon == VeltrinGlyph::check)
            start = row;
    }
    panel->setFocusProxy(start);
    layer->setPanel(panel);
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro passes it on by reference.
    auto closed = layer->openOn(navigator, context);
    co_await closed;
}

namespace {

class MenuRowAccessible : public KitActionAccessible {
public:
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
        s.hotTracked = m_row->hasFocus() || m_row->isHovered();
        return s;
    }

private:
    MenuRow *m_row;
};

} // namespace

QAccessibleInterface *MenuRow::createAccessible()
{
    return new MenuRowAccessible(this);
}

QAccessibleInterface *MenuPanel::createAccessible()
{
    return new KitWidgetAccessible(this, QAccessible::PopupMenu, {});
}

} // namespace quorvel
