/*
 * Draws equally wide segments with a thumb under the chosen one, and lets mouse, keys and
 * assistive tools choose another. A choice only calls m_choice.choose; the index shown here
 * changes when apply receives a new choice, which also starts the slide. Painting, hit testing,
 * the slide's ends and the accessible rectangles all come from segmentRect, so they agree as long
 * as it stays the single source of geometry.
 */
#include "kit/VeltrinSegmented.h"

#include "kit/KitAccessibleBase.h"
#include "kit/KitPainting.h"
#include "kit/VeltrinIcon.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinTheme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace quorvel {

namespace {

constexpr int trackInset = 2;
constexpr int segmentPad = 12;
constexpr int segmentedHeight = 24;

} // namespace

VeltrinSegmented::VeltrinSegmented(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_slide.setDuration(180);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves only the thumb's left edge; the chosen index has already changed
    // by then.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_thumbX = v.toReal();
        update();
    });
    VeltrinTheme::follow(this);
}

void VeltrinSegmented::apply(ErasedChoice choice)
{
    // Read before the move below overwrites it, since the slide needs the old index.
    const int before = m_choice.current;
    m_choice = std::move(choice);
    // The size depends on the labels, so it is set again for each new choice.
    setFixedSize(sizeHint());
    const int now = m_choice.current;
    // Slides only between two real choices on a visible control; otherwise the thumb is placed at
    // once. Both ends are measured with the new labels, so the slide fits the new widths.
    if (now >= 0 && before >= 0 && now != before && isVisible()) {
        m_slide.stop();
        m_slide.setStartValue(qreal(segmentRect(before).x()));
        m_slide.setEndValue(qreal(segmentRect(now).x()));
        m_slide.start();
    } else {
        m_slide.stop();
        // -1 means no thumb, and paintEvent then draws none.
        m_thumbX = now >= 0 ? segmentRect(now).x() : -1;
    }
    update();
}

int VeltrinSegmented::segmentWidth() const
{
    const QFontMetricsF fm(VeltrinText::body().font);
    qreal widest = 0;
    for (const auto &label : m_choice.labels)
        widest = std::max(widest, fm.horizontalAdvance(label));
    // The widest label sets the width of all: 40.3 rounds up to 41, plus 12 on either side gives
    // 65.
    return int(std::ceil(widest)) + 2 * segmentPad;
}

QRect VeltrinSegmented::segmentRect(int index) const
{
    const int w = segmentWidth();
    // With segments 65 wide, index 2 starts at 2 + 2 * 65 = 132 and is 24 - 4 = 20 high.
    return {trackInset + index * w, trackInset, w, segmentedHeight - 2 * trackInset};
}

QSize VeltrinSegmented::sizeHint() const
{
    return {int(m_choice.labels.size()) * segmentWidth() + 2 * trackInset, segmentedHeight};
}

void VeltrinSegmented::paintEvent(QPaintEvent *)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.pressed);
    p.drawRoundedRect(rect(), 8, 8);
    if (hasFocus()) {
        p.setPen(QPen(pal.accent, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1, half the pen's width, so the focus ring is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        p.setPen(Qt::NoPen);
    }
    if (m_choice.current >= 0 && m_thumbX >= 0) {
        QRectF thumb = segmentRect(m_choice.current);
        // Size and height come from the chosen segment, the left edge from the animation.
        thumb.moveLeft(m_thumbX);
        paintVeltrinShadow(p, thumb, 6, pal.thumbShadow, 1, 3);
        p.setBrush(pal.thumb);
        p.drawRoundedRect(thumb, 6, 6);
    }
    // Hairlines between neighbouring segments that the thumb does not touch.
    for (int i = 1; i < m_choice.labels.size(); ++i) {
        // With segment 1 of three chosen, both lines, at 1 and at 2, are left out. This goes by
        // the chosen index, not by where the sliding thumb is.
        if (i == m_choice.current || i - 1 == m_choice.current)
            continue;
        const QRect seg = segmentRect(i);
        p.fillRect(QRectF(seg.left() - 0.5, seg.top() + 5, 1, seg.height() - 10), pal.separator);
    }
    for (int i = 0; i < m_choice.labels.size(); ++i) {
        auto style = VeltrinText::body(pal.text);
        if (i == m_choice.current)
            style = style.withWeight(QFont::Medium);
        VeltrinLabel::paintElided(p, segmentRect(i), m_choice.labels.at(i), style, Qt::AlignCenter);
    }
}

void VeltrinSegmented::keyPressEvent(QKeyEvent *event)
{
    const int last = int(m_choice.labels.size()) - 1;
    const int current = m_choice.current;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Stops at the first segment instead of wrapping round; the other direction stops at the
        // last. With nothing chosen, current is -1 and a step right or down gives 0.
        target = std::max(current - 1, 0);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        target = std::min(current + 1, last);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A key that leads to the segment already chosen reports nothing, whereas a click on it does.
    if (target >= 0 && target != current)
        m_choice.choose(target);
}

void VeltrinSegmented::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void VeltrinSegmented::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void VeltrinSegmented::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_choice.labels.size(); ++i) {
        // Tested where the button is released, so the inset around the segments chooses nothing.
        if (segmentRect(i).contains(event->position().toPoint())) {
            m_choice.choose(i);
            return;
        }
    }
}

namespace {

// Presents the control as a list of tabs; the callbacks ask the control when called, so they give
// its present labels and choice.
class SegmentedAccessible : public ChoiceAccessible {
public:
    explicit SegmentedAccessible(VeltrinSegmented *segmented)
        : ChoiceAccessible(segmented, QAccessible::PageTabList, QAccessible::PageTab,
                           [segmented] { return segmented->labels().join(QStringLiteral(", ")); },
                           {.labels = [segmented] { return segmented->labels(); },
                            .current = [segmented] { return segmented->selectedIndex(); },
                            .choose = [segmented](int i) { segmented->choose(i); },
                            .rect = [segmented](int i) { return segmented->segmentRect(i); }})
    {
    }
};

} // namespace

QAccessibleInterface *VeltrinSegmented::createAccessible()
{
    return new SegmentedAccessible(this);
}

} // namespace quorvel
