/*
 * Draws short texts in boxes coloured by tone: a badge of fixed size that paints its own text, and
 * a banner that leaves its text to a wrapping label. Both take new content through setProps,
 * follow the theme and appear to screen readers as one static text. A banner that is an alert is
 * also announced, from showEvent when it appears and from setProps when its text changes on
 * screen.
 */
#include "kit/VeltrinBadge.h"

#include "kit/KitAccessible.h"
#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

#include <cmath>

namespace quorvel {

namespace {

constexpr int badgePadX = 7;
constexpr int badgePadY = 1;
constexpr int bannerPadX = 10;
constexpr int bannerPadY = 8;

VeltrinTextStyle badgeStyle(const QColor &color)
{
    return VeltrinText::caption(color).withWeight(QFont::DemiBold);
}

} // namespace

VeltrinBadge::VeltrinBadge(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
}

void VeltrinBadge::setProps(Props props)
{
    m_props = std::move(props);
    // With a fixed size policy the layout must be told that the new text may need another width.
    updateGeometry();
    update();
}

QSize VeltrinBadge::sizeFor(const QString &text)
{
    // The colour plays no part in measuring; only the font and line height count.
    const auto style = badgeStyle(Qt::black);
    // Rounded up so that the last glyph is not elided: an advance of 30.2 gives 31, and 45 with
    // the padding.
    const int w = int(std::ceil(QFontMetricsF(style.font).horizontalAdvance(text)));
    return {w + 2 * badgePadX, VeltrinLabel::lineHeight(style) + 2 * badgePadY};
}

void VeltrinBadge::paint(QPainter &p, QPointF at, const QString &text, VeltrinTone tone)
{
    const QColor color = VeltrinTheme::palette().tone(tone);
    const QRectF box(at, sizeFor(text));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(veltrinFaded(color, 0.15));
    p.drawRoundedRect(box, 8, 8);
    VeltrinLabel::paintElided(p, box, text, badgeStyle(color), Qt::AlignCenter);
    p.restore();
}

void VeltrinBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize s = sizeFor(m_props.text);
    // Centred vertically when the widget is taller than the badge: a height of 24 around a badge
    // of 18 starts it at 3.
    paint(p, QPointF(0, (height() - s.height()) / 2.0), m_props.text, m_props.tone);
}

VeltrinBanner::VeltrinBanner(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(bannerPadX, bannerPadY, bannerPadX, bannerPadY);
    m_label = new VeltrinLabel({.text = {}, .style = {}, .wrap = true, .align = Qt::AlignLeft | Qt::AlignTop},
                               this);
    layout->addWidget(m_label);
    VeltrinTheme::follow(this);
    // Comes last because setProps writes to m_label.
    setProps(std::move(props));
}

void VeltrinBanner::setProps(Props props)
{
    // Compared before the move below overwrites the old text; a change of tone alone is not
    // announced.
    const bool newText = props.text != m_props.text;
    m_props = std::move(props);
    // A hidden banner waits for showEvent, so text set before it is shown is announced once.
    if (newText && isVisible() && isAlert())
        announceVeltrinAlert(this);
    m_label->setProps({.text = m_props.text,
                       .style = {.role = VeltrinTextRole::body, .color = veltrinToneRole(m_props.tone)},
                       .wrap = true,
                       .align = Qt::AlignLeft | Qt::AlignTop});
    update();
}

void VeltrinBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not repeat the alert.
    if (!event->spontaneous() && isAlert())
        announceVeltrinAlert(this);
}

void VeltrinBanner::paintEvent(QPaintEvent *)
{
    const QColor color = VeltrinTheme::palette().tone(m_props.tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVeltrinBox(p, rect(), 6, veltrinFaded(color, 0.12), veltrinFaded(color, 0.4));
}

QAccessibleInterface *VeltrinBadge::createAccessible()
{
    // The name is read at each query, so it stays current after setProps.
    return new KitTextAccessible(this, QAccessible::StaticText, [this] { return props().text; });
}

QAccessibleInterface *VeltrinBanner::createAccessible()
{
    return new KitTextAccessible(this, QAccessible::StaticText, [this] { return text(); });
}

} // namespace quorvel
