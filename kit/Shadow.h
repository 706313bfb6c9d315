#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorvel {

// Paints the soft shadow that a rounded panel at `panel` casts: `color` offset `dy`
// down and blurred by `blur` (a blur radius; its sigma is about 0.58 of it).
void paintVeltrinShadow(QPainter &p, const QRectF &panel, qreal radius, const QColor &color, qreal dy,
                        qreal blur);

} // namespace quorvel
