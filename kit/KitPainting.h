#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace quorvel {

// Paints the soft shadow that a rounded panel at `panel` casts: `color` offset `dy`
// down and blurred by `blur` (a blur radius; its sigma is about 0.58 of it).
void paintVeltrinShadow(QPainter &p, const QRectF &panel, qreal radius, const QColor &color, qreal dy,
                        qreal blur);

// The shadow of a rounded box of `size`, tinted and blurred, with the blur's reach added
// on every side; paintVeltrinShadow draws it for boxes too small to cut in nine.
QImage veltrinShadowImage(QSize size, qreal radius, const QColor &color, qreal blur);

// Fills `rect` as a rounded box with a hairline border just inside its edge.
void paintVeltrinBox(QPainter &p, const QRect &rect, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth = 1);

} // namespace quorvel
