#include "kit/KitPainting.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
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
    // Straight into the bytes: QImage::scanLine() checks for sharing on every call.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const qsizetype lineStep = horizontal ? stride : 1;
    const qsizetype step = horizontal ? 1 : stride;
    std::vector<int> buffer(length);
    for (int line = 0; line < lines; ++line) {
        uchar *const first = bits + line * lineStep;
        auto at = [&](int i) -> uchar & { return first[i * step]; };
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

qreal sigmaOf(qreal blur)
{
    return blur * 0.57735 + 0.5;
}

int padOf(qreal blur)
{
    return int(std::ceil(sigmaOf(blur) * 3));
}

// An image made once for `key` and kept for later paints; a full cache starts over.
const QImage &keptImage(QHash<QString, QImage> &cache, const QString &key,
                        const std::function<QImage()> &make)
{
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() > 64)
            cache.clear();
        it = cache.insert(key, make());
    }
    return *it;
}

// veltrinShadowImage, kept for later paints.
const QImage &cachedShadow(QSize size, qreal radius, const QColor &color, qreal blur)
{
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba());
    return keptImage(cache, key, [&] { return veltrinShadowImage(size, radius, color, blur); });
}

} // namespace

QImage veltrinShadowImage(QSize size, qreal radius, const QColor &color, qreal blur)
{
    QImage mask = shadowMask(size, radius, sigmaOf(blur), padOf(blur));
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter tp(&tinted);
    tp.drawImage(0, 0, mask);
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(tinted.rect(), color);
    tp.end();
    return tinted;
}

void paintVeltrinShadow(QPainter &p, const QRectF &panel, qreal radius, const QColor &color, qreal dy,
                        qreal blur)
{
    const int pad = padOf(blur);
    const QSize size = panel.size().toSize();
    if (size.isEmpty())
        return;
    const QPointF origin(panel.left() - pad, panel.top() - pad + dy);
    // Past a corner's reach the shadow is the same all along an edge, so the shadow of a
    // small box, cut in nine with its middle row and column stretched, serves every larger
    // one: blurring is done once rather than for each new size.
    const int reach = int(std::ceil(radius)) + pad;
    const int side = 2 * reach + 1;
    if (size.width() < side || size.height() < side) {
        p.drawImage(origin, cachedShadow(size, radius, color, blur));
        return;
    }
    const QImage &small = cachedShadow(QSize(side, side), radius, color, blur);
    const int edge = pad + reach; // the corner slices' width and height
    const int full = small.width();
    const qreal cols[] = {0, qreal(edge), size.width() + 2.0 * pad - edge, size.width() + 2.0 * pad};
    const qreal rows[] = {0, qreal(edge), size.height() + 2.0 * pad - edge, size.height() + 2.0 * pad};
    const int from[] = {0, edge, edge + 1, full};
    // The middle is one pixel of it stretched over the panel: filled with its colour, which
    // is the same and far cheaper than scaling an image up to a panel's size.
    const QColor middle = small.pixelColor(edge, edge);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRectF target(origin.x() + cols[c], origin.y() + rows[r], cols[c + 1] - cols[c],
                                rows[r + 1] - rows[r]);
            const QRectF source(from[c], from[r], from[c + 1] - from[c], from[r + 1] - from[r]);
            if (target.isEmpty())
                continue;
            if (r == 1 && c == 1)
                p.fillRect(target, middle);
            else
                p.drawImage(target, small, source);
        }
    }
}

namespace {

void drawBox(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
             qreal borderWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.alpha() > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    const qreal inset = borderWidth / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.restore();
}

} // namespace

void paintVeltrinBox(QPainter &p, const QRect &rect, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth)
{
    // Antialiasing a large rounded box is most of a card's paint, and the same boxes are
    // painted frame after frame (under a fading sheet, say): each is drawn once into an image.
    if (rect.isEmpty() || p.transform().type() > QTransform::TxTranslate) {
        drawBox(p, rect, radius, fill, border, borderWidth);
        return;
    }
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6/%7")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(fill.rgba())
                            .arg(border.rgba())
                            .arg(borderWidth)
                            .arg(ratio);
    const QImage &image = keptImage(cache, key, [&] {
        QImage made((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        QPainter ip(&made);
        drawBox(ip, QRectF(QPointF(0, 0), QSizeF(rect.size())), radius, fill, border, borderWidth);
        ip.end();
        return made;
    });
    p.drawImage(rect.topLeft(), image);
}

} // namespace quorvel
