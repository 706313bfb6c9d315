/*
 * Computes a window frame from plain rectangles, without touching a widget or a live screen.
 * placeWindow() settles the screen first, then the size, then the position, because the limits on
 * the position depend on the fitted size.
 */
#include "host/WindowPlacement.h"

#include <algorithm>

namespace quorvel::host {

namespace {

// A 1320x820 window in a 1440x875 area at (0, 25) lands at (60, 52), the odd pixel being dropped.
QRect centred(QSize size, const QRect &area)
{
    return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires;
// a length larger than the area is pinned to areaStart. Start 1500 with length 1320 in an area of
// 1920 from 0 gives 600.
int within(int start, int length, int areaStart, int areaLength)
{
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaLength - length));
}

} // namespace

WindowFrame placeWindow(const std::optional<WindowFrame> &saved, const QList<ScreenArea> &screens,
                        QSize content, QSize minimum)
{
    if (screens.isEmpty())
        return {.geometry = QRect(QPoint(0, 0), saved ? saved->geometry.size() : content)};
    const ScreenArea &primary = screens.constFirst();
    if (!saved)
        return {.geometry = centred(content, primary.available), .screen = primary.name};

    const auto found = std::ranges::find(screens, saved->screen, &ScreenArea::name);
    const ScreenArea &screen = found != screens.end() ? *found : primary;
    const QRect &area = screen.available;
    // The minimum wins over a smaller screen, so the window may then reach past the area's right
    // or bottom edge.
    const QSize size(
        std::clamp(saved->geometry.width(), minimum.width(), std::max(minimum.width(), area.width())),
        std::clamp(saved->geometry.height(), minimum.height(), std::max(minimum.height(), area.height())));
    QRect geometry;
    if (found == screens.end()) {
        geometry = centred(size, area);
    } else {
        geometry = QRect(within(saved->geometry.x(), size.width(), area.x(), area.width()),
                         within(saved->geometry.y(), size.height(), area.y(), area.height()), size.width(),
                         size.height());
    }
    return {.geometry = geometry, .screen = screen.name, .maximized = saved->maximized};
}

} // namespace quorvel::host
