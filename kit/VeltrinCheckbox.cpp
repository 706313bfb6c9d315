/*
 * Draws a checkbox and reports each wish to change it, without changing its own value. Mouse, keys
 * and the accessible action all meet in toggle(), which hands the opposite of the current value to
 * `onChanged`. The tick moves once the owner answers with setProps(); an owner that ignores the
 * call leaves the box as it was.
 */
#include "kit/VeltrinCheckbox.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace quorvel {

VeltrinCheckbox::VeltrinCheckbox(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    VeltrinTheme::follow(this);
    setProps(std::move(props));
}

void VeltrinCheckbox::setProps(Props props)
{
    m_props = std::move(props);
    updateGeometry();
    update();
}

// Box, gap, rounded-up text and one spare pixel: a label 50.2 wide gives 14 + 6 + 51 + 1 = 72.
// Painting then has 72 - 20 = 52 for the text, so it is not elided.
QSize VeltrinCheckbox::sizeHint() const
{
    if (m_props.label.isEmpty())
        return {box, box};
    const auto style = VeltrinText::body();
    const int text = int(std::ceil(QFontMetricsF(style.font).horizontalAdvance(m_props.label)));
    return {box + 6 + text + 1, std::max(box, VeltrinLabel::lineHeight(style))};
}

void VeltrinCheckbox::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A side of 13 plus half the 1-wide pen on each edge covers the full 14 pixels. In a widget 18
    // high the top is at 2 + 0.5 = 2.5.
    const QRectF square(0.5, (height() - box) / 2.0 + 0.5, box - 1, box - 1);
    if (m_props.value) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(square, 3.5, 3.5);
        paintVeltrinGlyph(p, square.adjusted(1.5, 1.5, -1.5, -1.5), VeltrinGlyph::check, pal.onAccent);
    } else {
        p.setPen(QPen(pal.isDark() ? pal.textTertiary : pal.separator, 1));
        p.setBrush(pal.control);
        p.drawRoundedRect(square, 3.5, 3.5);
    }
    // Drawn last and one pixel further out, so the ring surrounds the box in both states. The
    // brush is cleared first, or the ring would fill over the tick.
    if (hasFocus()) {
        p.setPen(QPen(veltrinFaded(pal.accent, 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 4.5, 4.5);
    }
    if (!m_props.label.isEmpty()) {
        VeltrinLabel::paintElided(p, QRectF(box + 6, 0, width() - box - 6, height()), m_props.label,
                                  VeltrinText::body(), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void VeltrinCheckbox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Without a label only the box itself reacts.
    const QRect target = m_props.label.isEmpty() ? QRect(0, (height() - box) / 2, box, box) : rect();
    // Acts on release, so dragging off the target before letting go changes nothing.
    if (target.contains(at))
        toggle();
}

void VeltrinCheckbox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VeltrinCheckbox::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void VeltrinCheckbox::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// With `value` false this calls onChanged(true). Calling it again before setProps() reports true
// once more, not false.
void VeltrinCheckbox::toggle()
{
    if (m_props.onChanged)
        m_props.onChanged(!m_props.value);
}

namespace {

// Reads label and value from the props at each query, so the checked state told to screen readers
// is the one last given to setProps().
class CheckboxAccessible : public KitActionAccessible {
public:
    explicit CheckboxAccessible(VeltrinCheckbox *box)
        : KitActionAccessible(box, QAccessible::CheckBox, [box] { return box->props().label; },
                              {.run = [box] { box->toggle(); }, .name = toggleAction()}),
          m_box(box)
    {
    }

    QAccessible::State state() const override
    {
        auto s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = m_box->props().value;
        return s;
    }

private:
    VeltrinCheckbox *m_box;
};

} // namespace

QAccessibleInterface *VeltrinCheckbox::createAccessible()
{
    return new CheckboxAccessible(this);
}

} // namespace quorvel
