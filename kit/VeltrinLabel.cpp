/*
 * Draws one styled piece of text, either on a single line cut with an ellipsis or wrapped, and
 * tells layouts how much room it needs. For wrapped text, measuring and painting share one kept
 * layout, so a paint at the width last measured does not shape the text again. New text or style
 * comes in through setProps, which drops that layout. The style is resolved afresh at each measure
 * and paint, so its current font and colour are used.
 */
#include "kit/VeltrinLabel.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quorvel {

namespace {

// Lays `text` out in lines `width` wide, `style.lineSpacing()` apart; returns the height.
qreal layoutWrapped(QTextLayout &layout, qreal width, const VeltrinTextStyle &style)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(style.font);
    // The step is never less than the font's own height, so a style with tight spacing does not
    // make lines overlap.
    const qreal spacing = std::max<qreal>(style.lineSpacing(), QFontMetricsF(style.font).height());
    qreal y = 0;
    layout.beginLayout();
    for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (spacing - line.height()) / 2));
        y += spacing;
    }
    layout.endLayout();
    return y;
}

// QTextLayout breaks lines only at the Unicode line separator, not at "\n".
QString withLineBreaks(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

VeltrinLabel::VeltrinLabel(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    VeltrinTheme::follow(this);
    if (m_props.wrap)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VeltrinLabel::setProps(Props props)
{
    const bool geometryChanged = props.text != m_props.text || props.wrap != m_props.wrap;
    m_props = std::move(props);
    // laidOut compares only width and font, so without this reset new text at the same width would
    // still paint the old lines.
    m_wrapped.reset();
    if (geometryChanged)
        updateGeometry();
    update();
}

void VeltrinLabel::setText(const QString &text)
{
    auto p = m_props;
    p.text = text;
    setProps(std::move(p));
}

int VeltrinLabel::lineHeight(const VeltrinTextStyle &style)
{
    return int(std::ceil(std::max<qreal>(style.lineSpacing(), QFontMetricsF(style.font).height())));
}

QSize VeltrinLabel::sizeHint() const
{
    const auto style = m_props.style.resolve();
    const QFontMetricsF fm(style.font);
    const QMargins m = contentsMargins();
    // An advance of 40.2 gives 41 + 1 = 42 plus the margins, so at its hinted width the text has
    // at least a pixel to spare.
    const int width = int(std::ceil(fm.horizontalAdvance(m_props.text))) + 1 + m.left() + m.right();
    if (m_props.wrap)
        return {std::min(width, 400), heightForWidth(std::min(width, 400))};
    return {width, lineHeight(style) + m.top() + m.bottom()};
}

// The width is the margins alone, so a layout may squeeze the label; an unwrapped one then shows
// an ellipsis.
QSize VeltrinLabel::minimumSizeHint() const
{
    const auto style = m_props.style.resolve();
    return {contentsMargins().left() + contentsMargins().right(),
            lineHeight(style) + contentsMargins().top() + contentsMargins().bottom()};
}

int VeltrinLabel::heightForWidth(int width) const
{
    const auto style = m_props.style.resolve();
    const QMargins m = contentsMargins();
    if (!m_props.wrap)
        return lineHeight(style) + m.top() + m.bottom();
    // Takes off the same margins as contentsRect does in paintEvent, so both ask laidOut for the
    // same width and share its result.
    return int(std::ceil(laidOut(width - m.left() - m.right(), style).height)) + m.top() + m.bottom();
}

// The reference holds until setProps or a call with another width or font replaces the layout.
const VeltrinLabel::Wrapped &VeltrinLabel::laidOut(int width, const VeltrinTextStyle &style) const
{
    if (!m_wrapped || m_wrapped->width != width || m_wrapped->font != style.font) {
        auto made = std::make_unique<Wrapped>();
        made->layout.setText(withLineBreaks(m_props.text));
        made->height = layoutWrapped(made->layout, width, style);
        made->width = width;
        made->font = style.font;
        m_wrapped = std::move(made);
    }
    return *m_wrapped;
}

void VeltrinLabel::paintElided(QPainter &p, const QRectF &rect, const QString &text,
                               const VeltrinTextStyle &style, Qt::Alignment align)
{
    const QFontMetricsF fm(style.font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(rect, int(align) | Qt::TextSingleLine, shown);
}

void VeltrinLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto style = m_props.style.resolve();
    const QRect area = contentsRect();
    if (!m_props.wrap) {
        paintElided(p, area, m_props.text, style, m_props.align);
        return;
    }
    // The colour comes from the painter's pen, not the kept layout, so a new colour needs only a
    // repaint.
    const QTextLayout &layout = laidOut(area.width(), style).layout;
    p.setPen(style.color);
    for (int i = 0; i < layout.lineCount(); ++i) {
        auto line = layout.lineAt(i);
        qreal dx = 0;
        if (m_props.align & Qt::AlignHCenter)
            dx = (area.width() - line.naturalTextWidth()) / 2;
        else if (m_props.align & Qt::AlignRight)
            dx = area.width() - line.naturalTextWidth();
        line.draw(&p, QPointF(area.left() + dx, area.top()));
    }
}

QAccessibleInterface *VeltrinLabel::createAccessible()
{
    return new KitTextAccessible(this, QAccessible::StaticText, [this] { return text(); });
}

} // namespace quorvel
