#include "kit/KitPainting.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace quorvel {

namespace {

// One box-blur pass over the alpha bytes of `image`, along rows or columns.
void boxBlur(QImage &image, int box, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int half = box / 2;
    std::vector<int> buffer(length);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            buffer[i] = at(i);
        int sum = 0;
        for (int i = -half; i <= half; ++i)
            sum += (i >= 0 && i < length) ? buffer[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / box);
            const int out = i - half;
            const int in = i + half + 1;
            sum -= (out >= 0) ? buffer[out] : 0;
            sum += (in < length) ? buffer[in] : 0;
        }
    }
}

QImage shadowMask(QSize size, qreal radius, qreal sigma, int pad)
{
    QImage mask(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), radius, radius);
    }
    // Three box passes come close to a Gaussian of this sigma.
    const int box = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1))) | 1);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    return mask;
}

} // namespace

void paintVeltrinShadow(QPainter &p, const QRectF &panel, qreal radius, const QColor &color, qreal dy,
                        qreal blur)
{
    const qreal sigma = blur * 0.57735 + 0.5;
    const int pad = int(std::ceil(sigma * 3));
    const QSize size = panel.size().toSize();
    if (size.isEmpty())
        return;
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba());
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 16)
            cache.clear();
        QImage mask = shadowMask(size, radius, sigma, pad);
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter tp(&tinted);
        tp.drawImage(0, 0, mask);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), color);
        tp.end();
        it = cache.insert(key, tinted);
    }
    p.drawImage(QPointF(panel.left() - pad, panel.top() - pad + dy), *it);
}

void paintVeltrinBox(QPainter &p, const QRect &rect, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.alpha() > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    const qreal inset = borderWidth / 2;
    p.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), radius, radius);
    p.restore();
}

} // namespace quorvel
