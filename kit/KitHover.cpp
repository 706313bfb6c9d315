/*
 * Repaints a row as the pointer enters or leaves and turns left releases into taps.
 */
#include "kit/KitHover.h"

#include <QMouseEvent>

namespace quorvel {

void KitHoverRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void KitHoverRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void KitHoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even after dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapped();
}

} // namespace quorvel
