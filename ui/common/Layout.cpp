/*
 * Builds the plain layouts that screens share and swaps scrolled content without losing the
 * reader's place. WrapLayout does the real work for ActionRow and FilterBar: Qt asks
 * heightForWidth() how tall a width makes it and later calls setGeometry(), and both go through
 * arrange(), so the measured height and the placed lines agree. The free functions return widgets
 * without a parent, which the caller has to place in a layout or otherwise own.
 */
#include "ui/common/Layout.h"

#include "kit/VeltrinTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorvel::ui {

QWidget *buttonRow(std::initializer_list<QWidget *> controls, Qt::Alignment align, int gap)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    // The stretch takes the spare width on the side away from the controls. With neither flag set
    // there is no stretch, and the controls share the whole width.
    if (align & Qt::AlignRight)
        layout->addStretch(1);
    for (QWidget *control : controls)
        layout->addWidget(control);
    if (align & Qt::AlignLeft)
        layout->addStretch(1);
    return row;
}

QVBoxLayout *columnLayout(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *centred(QWidget *column, int width)
{
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    column->setFixedWidth(width);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return box;
}

QWidget *centredScrolling(QWidget *column, int width, int margin)
{
    auto *inner = centred(column, width);
    // This is the outer column made by centred(), whose margins were zero, so the margin surrounds
    // the stretches as well as the column.
    inner->layout()->setContentsMargins(margin, margin, margin, margin);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the fields, which scroll into view
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to the viewport, which gives the stretches of centred() room to
    // centre a short column.
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns background filling on for the widget it is given, so this has to come
    // after it.
    inner->setAutoFillBackground(false);
    return scroll;
}

QWidget *gap(int height)
{
    auto *spacer = new QWidget;
    spacer->setFixedHeight(height);
    return spacer;
}

WrapLayout::WrapLayout(QWidget *parent, int gap) : QLayout(parent), m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and QLayout leaves deleting them to the subclass that stores them.
// The widgets inside belong to their parent widget.
WrapLayout::~WrapLayout()
{
    for (auto *item : m_items)
        delete item;
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

// Ownership of the item passes to the caller. Null past the end is what tells Qt's loops over a
// layout to stop.
QLayoutItem *WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    auto *item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int WrapLayout::heightForWidth(int width) const
{
    // arrange() does not read the height of the rectangle, so zero will do for measuring.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const
{
    // Asked without a width: everything on one line.
    int width = 0;
    int height = 0;
    for (auto *item : m_items) {
        if (item->isEmpty())
            continue;
        // The gap counts only between visible items: widths 50, 50 and 50 with a gap of 8 give
        // 166.
        width += (width > 0 ? m_gap : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrapLayout::minimumSize() const
{
    // Each item can have a line to itself, so the largest single item sets the minimum, not their
    // sum.
    QSize size;
    for (auto *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.top();
    size_t lineStart = 0;
    while (lineStart < m_items.size()) {
        // Fill one line, then place its items centred on the line's height.
        int width = 0;
        int height = 0;
        size_t end = lineStart;
        for (; end < m_items.size(); ++end) {
            if (m_items[end]->isEmpty())
                continue;
            const QSize hint = m_items[end]->sizeHint();
            const int next = width + (width > 0 ? m_gap : 0) + hint.width();
            // The first visible item of a line is accepted even when it is too wide; otherwise the
            // line would stay empty and the outer loop would never advance. In a width of 200 with
            // a gap of 8, items of 90, 90 and 60 reach 90, 188 and 256, so the third starts a new
            // line.
            if (width > 0 && next > area.width())
                break;
            width = next;
            height = std::max(height, hint.height());
        }
        if (apply) {
            int x = area.left();
            for (size_t i = lineStart; i < end; ++i) {
                if (m_items[i]->isEmpty())
                    continue;
                const QSize hint = m_items[i]->sizeHint();
                // An item wider than the area is narrowed to it rather than running past the edge.
                const int w = std::min(hint.width(), area.width());
                m_items[i]->setGeometry(QRect(x, y + (height - hint.height()) / 2, w, hint.height()));
                x += w + m_gap;
            }
        }
        // A gap follows only when items remain, and a line of nothing but hidden items adds no
        // height. Two lines of 30 with a gap of 8 make 68.
        if (height > 0)
            y += height + (end < m_items.size() ? m_gap : 0);
        lineStart = end;
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

ActionRow::ActionRow(std::vector<QWidget *> controls, QWidget *parent) : QWidget(parent)
{
    auto *row = new WrapLayout(this);
    for (auto *control : controls)
        row->addWidget(control);
}

FilterBar::FilterBar(std::vector<QWidget *> controls, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    VeltrinTheme::follow(this);
    auto *row = new WrapLayout(this);
    // The line along the bottom takes the last pixel.
    row->setContentsMargins(16, 8, 12, 9);
    for (auto *control : controls)
        row->addWidget(control);
}

void FilterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), VeltrinTheme::palette().separator);
}

void replaceScrolled(QScrollArea *scroll, QWidget *content)
{
    // Read before the swap, because setWidget() puts the scroll bars back to 0.
    const int scrolled = scroll->verticalScrollBar()->value();
    QWidget *focused = QApplication::focusWidget();
    // Stays empty when the focus is outside the old content, so a refresh does not pull it away
    // from another part of the window.
    const QString focusedId = focused && scroll->widget() && scroll->widget()->isAncestorOf(focused)
                                  ? focused->objectName()
                                  : QString();
    // Taken out first because setWidget() deletes the widget it replaces at once. deleteLater()
    // lets a handler of one of the old controls finish if it caused this call.
    if (QWidget *old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->verticalScrollBar()->setValue(scrolled);
    if (!focusedId.isEmpty())
        if (auto *again = content->findChild<QWidget *>(focusedId))
            again->setFocus(Qt::OtherFocusReason);
}

} // namespace quorvel::ui
