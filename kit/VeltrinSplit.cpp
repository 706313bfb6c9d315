/*
 * Places two panes side by side with a draggable divider: a sidebar on the left in one view, a
 * detail pane on the right in the other. Each view stores a width and clamps it to the space
 * available at every layout, so a narrow window shrinks the pane without losing the stored value.
 * Changes to the props, resizes and drags all end in place(), which sets the geometry by hand
 * without a Qt layout.
 */
#include "kit/VeltrinSplit.h"

#include "kit/VeltrinTheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorvel {

namespace {

// std::clamp needs low <= high, so high is raised when a narrow window puts it below low, and the
// lower bound wins. The fraction is cut off.
int clampTo(qreal value, int low, int high)
{
    return int(std::clamp<qreal>(value, low, std::max(low, high)));
}

// Replaces a child slot, deleting what it held before.
void adopt(QPointer<QWidget> &slot, QWidget *next, QWidget *parent)
{
    // Passing the same widget again must stop here, or it would be deleted while still in use.
    if (slot == next)
        return;
    if (slot)
        delete slot.data();
    slot = next;
    if (next) {
        // setParent hides a widget, so it has to be shown again.
        next->setParent(parent);
        next->show();
    }
}

} // namespace

namespace SplitLayout {

// An available width of 1200 gives 420, cut to 360; 300 gives 105, raised to 140.
int maxSidebarWidth(int available)
{
    return clampTo(0.35 * available, 140, 360);
}

int sidebarWidth(int available, int stored)
{
    return clampTo(stored, 140, maxSidebarWidth(available));
}

// An available width of 1000 allows 720; 500 leaves 220, which is raised to 320.
int maxDetailWidth(int available)
{
    return clampTo(available - 280, 320, 1200);
}

int detailWidth(int available, int stored, int minDetail)
{
    return clampTo(stored, minDetail, maxDetailWidth(available));
}

} // namespace SplitLayout

Divider::Divider(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setFixedWidth(SplitLayout::dividerWidth);
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
    VeltrinTheme::follow(this);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only a one-pixel line is drawn, while the full width of the widget takes the mouse.
    p.fillRect(QRect(width() / 2, 0, 1, height()), VeltrinTheme::palette().color(m_props.color));
}

void Divider::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates are used because the divider itself moves during a drag, which would
    // distort local ones. A set m_lastX means that a drag is under way.
    if (event->button() == Qt::LeftButton)
        m_lastX = event->globalPosition().x();
}

void Divider::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button held; these are ignored.
    if (!m_lastX)
        return;
    const qreal x = event->globalPosition().x();
    const qreal dx = x - *m_lastX;
    // Each call reports the step since the last move, not the distance from the start of the drag.
    m_lastX = x;
    if (dx != 0 && m_props.onDrag)
        m_props.onDrag(dx);
}

void Divider::mouseReleaseEvent(QMouseEvent *)
{
    m_lastX.reset();
}

VeltrinSplitView::VeltrinSplitView(Props props, QWidget *parent)
    : QWidget(parent), m_divider(new Divider({}, this)), m_stored(props.sidebarWidth)
{
    m_divider->setProps({.color = VeltrinColor::separator, .onDrag = [this](qreal dx) {
                             // The drag starts from the width on screen. With 800 px available, a
                             // stored 360 shows as 280, and a drag of -10 gives 270 at once;
                             // counting from 360 would give 350 and move nothing.
                             const int shown = SplitLayout::sidebarWidth(width(), m_stored);
                             m_stored = clampTo(shown + dx, 140, SplitLayout::maxSidebarWidth(width()));
                             place();
                         }});
    setProps(std::move(props));
}

// The sidebar width in the props is read only by the constructor, so a later call keeps the width
// the user dragged to.
void VeltrinSplitView::setProps(Props props)
{
    adopt(m_sidebar, props.sidebar, this);
    adopt(m_content, props.content, this);
    m_showSidebar = props.showSidebar;
    place();
}

int VeltrinSplitView::shownSidebarWidth() const
{
    return m_showSidebar ? SplitLayout::sidebarWidth(width(), m_stored) : 0;
}

void VeltrinSplitView::resizeEvent(QResizeEvent *)
{
    place();
}

void VeltrinSplitView::place()
{
    const int s = shownSidebarWidth();
    // adopt() shows a new sidebar, so it is hidden again here when the sidebar is switched off.
    if (m_sidebar)
        m_sidebar->setVisible(m_showSidebar);
    m_divider->setVisible(m_showSidebar);
    int x = 0;
    if (m_showSidebar) {
        if (m_sidebar)
            m_sidebar->setGeometry(0, 0, s, height());
        m_divider->setGeometry(s, 0, SplitLayout::dividerWidth, height());
        // A newly adopted pane is stacked on top of its siblings, so the divider is raised again
        // to stay reachable.
        m_divider->raise();
        x = s + SplitLayout::dividerWidth;
    }
    if (m_content)
        m_content->setGeometry(x, 0, std::max(0, width() - x), height());
}

VeltrinSplitPane::VeltrinSplitPane(Props props, QWidget *parent)
    : QWidget(parent), m_divider(new Divider({}, this)), m_stored(props.detailWidth),
      m_minDetail(props.minDetailWidth)
{
    m_divider->setProps({.color = VeltrinColor::separator, .onDrag = [this](qreal dx) {
                             const int shown = shownDetailWidth();
                             // The detail pane lies right of the divider, so dragging right
                             // narrows it: 400 shown and a step of 10 give 390.
                             m_stored =
                                 clampTo(shown - dx, m_minDetail, SplitLayout::maxDetailWidth(width()));
                             place();
                         }});
    setProps(std::move(props));
}

void VeltrinSplitPane::setProps(Props props)
{
    adopt(m_main, props.main, this);
    adopt(m_detail, props.detail, this);
    // Unlike the stored width, the minimum follows the props on each call.
    m_minDetail = props.minDetailWidth;
    place();
}

int VeltrinSplitPane::shownDetailWidth() const
{
    return SplitLayout::detailWidth(width(), m_stored, m_minDetail);
}

void VeltrinSplitPane::resizeEvent(QResizeEvent *)
{
    place();
}

void VeltrinSplitPane::place()
{
    const int d = shownDetailWidth();
    // The detail pane is served first. If it and the divider need more than the full width, the
    // main pane shrinks to 0 and the detail pane runs past the right edge.
    const int mainWidth = std::max(0, width() - d - SplitLayout::dividerWidth);
    if (m_main)
        m_main->setGeometry(0, 0, mainWidth, height());
    m_divider->setGeometry(mainWidth, 0, SplitLayout::dividerWidth, height());
    m_divider->raise();
    if (m_detail)
        m_detail->setGeometry(mainWidth + SplitLayout::dividerWidth, 0, d, height());
}

} // namespace quorvel
