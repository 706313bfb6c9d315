/*
 * Paints a rounded track with an accent bar over it for done out of total, and gives assistive
 * tools the same two numbers as a value they can read but not set. Painting and accessibility both
 * read the stored props at the moment they are asked, so setProps has only to store them, schedule
 * a repaint and announce the change.
 */
#include "kit/VeltrinProgress.h"

#include "kit/KitAccessibleBase.h"
#include "kit/VeltrinTheme.h"

#include <QPainter>

#include <algorithm>

namespace quorvel {

namespace {

class ProgressAccessible : public KitWidgetAccessible, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(VeltrinProgress *bar)
        : KitWidgetAccessible(bar, QAccessible::ProgressBar, {}), m_bar(bar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return KitWidgetAccessible::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // Spoken as a count, not a percentage: done 3 and total 10 read "3 of 10".
        if (t == QAccessible::Value)
            return QStringLiteral("%1 of %2").arg(m_bar->props().done).arg(m_bar->props().total);
        return KitWidgetAccessible::text(t);
    }

    QVariant currentValue() const override { return m_bar->props().done; }
    // Ignored because the value belongs to the owner, who changes it through setProps.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return m_bar->props().total; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    VeltrinProgress *m_bar;
};

} // namespace

VeltrinProgress::VeltrinProgress(Props props, QWidget *parent) : QWidget(parent), m_props(props)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    VeltrinTheme::follow(this);
}

void VeltrinProgress::setProps(Props props)
{
    // Equal numbers stop here, so repeating a state causes no repaint and no announcement.
    if (props.done == m_props.done && props.total == m_props.total)
        return;
    m_props = props;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_props.done);
        QAccessible::updateAccessibility(&event);
    }
}

QSize VeltrinProgress::sizeHint() const
{
    return {200, 6};
}

void VeltrinProgress::paintEvent(QPaintEvent *)
{
    const auto &palette = VeltrinTheme::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setBrush(palette.separator);
    p.drawRoundedRect(track, radius, radius);
    // Leaves the bare track, and keeps a zero total out of the division below.
    if (m_props.total <= 0 || m_props.done <= 0)
        return;
    const qreal share = std::clamp(qreal(m_props.done) / qreal(m_props.total), 0.0, 1.0);
    QRectF filled = track;
    // Never narrower than the track is high, so the rounded ends keep their shape: at 200 by 6 the
    // track is 199 by 5, and 1 of 100 is drawn 5 wide instead of 1.99.
    filled.setWidth(std::max(track.height(), track.width() * share));
    p.setBrush(palette.accent);
    p.drawRoundedRect(filled, radius, radius);
}

QAccessibleInterface *VeltrinProgress::createAccessible()
{
    return new ProgressAccessible(this);
}

} // namespace quorvel
