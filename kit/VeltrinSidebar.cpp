/*
 * Draws a sidebar with a header, a scrolling list of rows and a footer, and reports which row the
 * user picks. setProps swaps header and footer, matches the number of row widgets to the items and
 * gives each row its item, selection and callback. A choice by key or screen reader ends in the
 * row's tapped(), which runs that callback and so the owner's onSelect with the item's id. The
 * highlight moves when the owner calls setProps again with another id.
 */
#include "kit/VeltrinSidebar.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int rowPadding = 8;
constexpr int iconSize = 15;

} // namespace

SidebarRow::SidebarRow(QWidget *parent) : KitHoverRow(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(height);
    VeltrinTheme::follow(this);
}

void SidebarRow::setItem(VeltrinSidebarItem item, bool selected, std::function<void()> onTap)
{
    m_item = std::move(item);
    m_selected = selected;
    m_onTap = std::move(onTap);
    setObjectName(QStringLiteral("sidebar-") + m_item.id);
    update();
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected || isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? pal.accent : pal.hover);
        p.drawRoundedRect(rect(), 6, 6);
    }
    if (hasFocus()) {
        // On the accent fill of the selected row, the ring is drawn in white inside it.
        p.setPen(QPen(m_selected ? pal.onAccent : pal.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(m_selected ? 2 : 1, m_selected ? 2 : 1,
                                                  m_selected ? -2 : -1, m_selected ? -2 : -1),
                          5, 5);
    }
    const QColor iconColor = m_selected ? pal.onAccent : pal.accent;
    paintVeltrinGlyph(p, QRectF(rowPadding, (height - iconSize) / 2.0, iconSize, iconSize), m_item.icon,
                      iconColor);
    // `right` is the edge left for the label. In a row 200 wide it starts at 192; a badge 20 wide
    // takes 21 and a gap of 6, leaving 165, so the label runs from 31 to 165.
    qreal right = width() - rowPadding;
    if (!m_item.badge.isEmpty()) {
        const auto style = VeltrinText::caption(m_selected ? pal.onAccent : pal.textSecondary);
        const qreal w = QFontMetricsF(style.font).horizontalAdvance(m_item.badge);
        VeltrinLabel::paintElided(p, QRectF(right - w - 1, 0, w + 1, height), m_item.badge, style,
                                  Qt::AlignRight | Qt::AlignVCenter);
        right -= w + 1 + 6;
    }
    const qreal x = rowPadding + iconSize + 8;
    VeltrinLabel::paintElided(p, QRectF(x, 0, right - x, height), m_item.label,
                              VeltrinText::body(m_selected ? pal.onAccent : pal.text),
                              Qt::AlignLeft | Qt::AlignVCenter);
}

void SidebarRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        tapped();
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        KitHoverRow::keyPressEvent(event);
        return;
    }
    // Children are found in child order, not by place, so they are sorted by position to make Down
    // mean the next row on screen.
    auto rows = parentWidget()->findChildren<SidebarRow *>(Qt::FindDirectChildrenOnly);
    std::ranges::sort(rows, [](auto *a, auto *b) { return a->y() < b->y(); });
    const int at = int(rows.indexOf(this)) + (key == Qt::Key_Down ? 1 : -1);
    // At the first or last row the focus stays where it is, and the key is not passed on to the
    // scroll area.
    if (at >= 0 && at < rows.size())
        rows.at(at)->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void SidebarRow::focusInEvent(QFocusEvent *event)
{
    KitHoverRow::focusInEvent(event);
    // The focus ring is painted by hand, so a focus change needs a repaint.
    update();
}

void SidebarRow::focusOutEvent(QFocusEvent *event)
{
    KitHoverRow::focusOutEvent(event);
    update();
}

void SidebarRow::tapped()
{
    if (m_onTap)
        m_onTap();
}

VeltrinSidebar::VeltrinSidebar(Props props, QWidget *parent) : QWidget(parent)
{
    VeltrinTheme::follow(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the rows take the focus
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(10, 0, 10, 0);
    m_list->setSpacing(2);
    // The stretch stays last and takes the spare height, so a short list keeps its rows at the
    // top.
    m_list->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    m_column->addWidget(scroll, 1);
    setProps(std::move(props));
}

void VeltrinSidebar::setProps(Props props)
{
    replaceVeltrinChild(m_header, props.header, m_column, 0);
    // Counted after the header swap, which can shift the indexes. A present footer holds the last
    // slot: with header, list and footer the count is 3 and the index 2. Without a footer, the new
    // one goes at the count itself.
    const int footerIndex = m_column->count();
    replaceVeltrinChild(m_footer, props.footer, m_column, m_footer ? footerIndex - 1 : footerIndex);
    m_onSelect = std::move(props.onSelect);

    // Rows are reused by position rather than by id, so new items keep the existing widgets, and
    // any focus on them, in place. Surplus rows go from the end; new ones are inserted just before
    // the stretch.
    while (m_rows.size() > int(props.items.size()))
        delete m_rows.takeLast();
    while (m_rows.size() < int(props.items.size())) {
        auto *row = new SidebarRow;
        m_list->insertWidget(m_rows.size(), row);
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString id = props.items[i].id;
        // The id is captured by value and m_onSelect is read at the tap, so a row calls the
        // handler of the latest setProps.
        m_rows[i]->setItem(props.items[i], id == props.selectedId, [this, id] {
            if (m_onSelect)
                m_onSelect(id);
        });
    }
}

void VeltrinSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), VeltrinTheme::palette().sidebar);
}

namespace {

class SidebarRowAccessible : public KitActionAccessible {
public:
    // The action goes through activate(), which does nothing on a disabled row.
    explicit SidebarRowAccessible(SidebarRow *row)
        : KitActionAccessible(row, QAccessible::ListItem, [row] { return row->item().label; },
                              {.run = [row] { row->activate(); }}),
          m_row(row)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The badge is painted by hand, so it is offered as the description unless the widget was
        // given one.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return m_row->item().badge;
        return KitWidgetAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = m_row->isSelected();
        return s;
    }

private:
    SidebarRow *m_row;
};

} // namespace

QAccessibleInterface *SidebarRow::createAccessible()
{
    return new SidebarRowAccessible(this);
}

} // namespace quorvel
