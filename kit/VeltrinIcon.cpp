/*
 * Loads the SVG glyphs, tints them and paints them at the sharpness of the target device.
 * paintVeltrinGlyph() works out the size in device pixels, tinted() finds or makes an image of
 * that size and colour, and rendererOf() loads each SVG once. Both caches are static and have no
 * lock, so painting must stay on one thread. VeltrinIcon is a thin widget over the same function.
 */
#include "kit/VeltrinIcon.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinTheme.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>

// The icons live in this static library's resource, which must be registered by hand.
static void registerVeltrinIcons()
{
    // This macro does not work inside a namespace, which is why the function stands outside
    // `quorvel`.
    Q_INIT_RESOURCE(icons);
}

namespace quorvel {

namespace {

// Gives the file name without its ending. It can differ from the enumerator, as with `exportFile`
// and "export", so a new glyph needs both a case here and a file of that name.
QString resourceOf(VeltrinGlyph glyph)
{
    switch (glyph) {
    case VeltrinGlyph::magnifier:
        return QStringLiteral("magnifier");
    case VeltrinGlyph::chevronDown:
        return QStringLiteral("chevron-down");
    case VeltrinGlyph::chevronUp:
        return QStringLiteral("chevron-up");
    case VeltrinGlyph::chevronRight:
        return QStringLiteral("chevron-right");
    case VeltrinGlyph::check:
        return QStringLiteral("check");
    case VeltrinGlyph::clear:
        return QStringLiteral("clear");
    case VeltrinGlyph::person:
        return QStringLiteral("person");
    case VeltrinGlyph::people:
        return QStringLiteral("people");
    case VeltrinGlyph::apps:
        return QStringLiteral("apps");
    case VeltrinGlyph::approvals:
        return QStringLiteral("approvals");
    case VeltrinGlyph::audit:
        return QStringLiteral("audit");
    case VeltrinGlyph::system:
        return QStringLiteral("system");
    case VeltrinGlyph::me:
        return QStringLiteral("me");
    case VeltrinGlyph::refresh:
        return QStringLiteral("refresh");
    case VeltrinGlyph::plus:
        return QStringLiteral("plus");
    case VeltrinGlyph::sidebar:
        return QStringLiteral("sidebar");
    case VeltrinGlyph::exportFile:
        return QStringLiteral("export");
    case VeltrinGlyph::copy:
        return QStringLiteral("copy");
    case VeltrinGlyph::signOut:
        return QStringLiteral("sign-out");
    case VeltrinGlyph::warning:
        return QStringLiteral("warning");
    case VeltrinGlyph::info:
        return QStringLiteral("info");
    case VeltrinGlyph::lock:
        return QStringLiteral("lock");
    case VeltrinGlyph::key:
        return QStringLiteral("key");
    case VeltrinGlyph::link:
        return QStringLiteral("link");
    case VeltrinGlyph::trash:
        return QStringLiteral("trash");
    }
    return {};
}

QSvgRenderer &rendererOf(VeltrinGlyph glyph)
{
    static std::map<int, std::unique_ptr<QSvgRenderer>> renderers;
    // The lookup inserts a null entry for a new glyph, and the block below fills it. Renderers
    // then stay until the program ends.
    auto &r = renderers[int(glyph)];
    if (!r) {
        // Has to run before the path is opened, or the icon would not be found.
        registerVeltrinIcons();
        r = std::make_unique<QSvgRenderer>(QStringLiteral(":/veltrin/icons/") + resourceOf(glyph) +
                                           QStringLiteral(".svg"));
    }
    return *r;
}

// The glyph as a tinted image of `pixels` square, cached: icons repaint often.
QImage tinted(VeltrinGlyph glyph, int pixels, const QColor &color)
{
    static QHash<QString, QImage> cache;
    // The key holds all that affects the pixels, alpha included. `check` at 28 pixels in opaque
    // red becomes "4/28/4294901760".
    const QString key = QStringLiteral("%1/%2/%3").arg(int(glyph)).arg(pixels).arg(color.rgba());
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is stored and returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        rendererOf(glyph).render(&p, QRectF(0, 0, pixels, pixels));
        // Keeps the coverage of what was drawn and replaces its colour, so the colours inside the
        // SVG do not matter, just its opacity.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // Bounds the memory by dropping everything at once: the cache can reach 513 entries, and the
    // next new image empties it first. `image` is a separate object and survives the clearing.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, image);
    return image;
}

} // namespace

void paintVeltrinGlyph(QPainter &p, const QRectF &rect, VeltrinGlyph glyph, const QColor &color)
{
    // A rect 15 wide gives 30 pixels at scale 2 and 19 at 1.25 (18.75 rounded). At least one pixel
    // is kept so that the image is never empty.
    const qreal scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::lround(rect.width() * scale)));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect, tinted(glyph, pixels, color));
    p.restore();
}

VeltrinIcon::VeltrinIcon(Props props, QWidget *parent) : QWidget(parent), m_props(props)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
}

void VeltrinIcon::setProps(Props props)
{
    // Compared before the assignment, while the old size is still there. A new glyph or colour
    // needs just a repaint, not a new layout.
    const bool resized = props.size != m_props.size;
    m_props = props;
    if (resized)
        updateGeometry();
    update();
}

void VeltrinIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Centres the icon if the widget was given more room than its size. The colour is looked up at
    // each paint, so a repaint after a palette change shows the new one.
    const QRectF box((width() - m_props.size) / 2.0, (height() - m_props.size) / 2.0, m_props.size,
                     m_props.size);
    paintVeltrinGlyph(p, box, m_props.icon, VeltrinTheme::palette().color(m_props.color));
}

QAccessibleInterface *VeltrinIcon::createAccessible()
{
    return new QAccessibleWidget(this, QAccessible::Graphic);
}

} // namespace quorvel
