#include "kit/KitStyle.h"

#include "kit/VeltrinPalette.h"
#include "kit/VeltrinTheme.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>

namespace quorvel {

namespace {

QIcon chevrons(bool vertical, const QWidget *widget)
{
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    painter.setPen(
        QPen(palette.color(QPalette::ButtonText), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.translate(8, 8);
    if (vertical)
        painter.rotate(90);
    else if (widget && widget->isRightToLeft())
        painter.scale(-1, 1);
    for (const qreal x : {-4.0, 1.0}) {
        QPainterPath chevron({x, -4});
        chevron.lineTo(x + 3, 0);
        chevron.lineTo(x, 4);
        painter.drawPath(chevron);
    }
    return QIcon(pixmap);
}

// A scroll bar is a flat groove with a handle in it and no step buttons: the length of
// the groove's travel, the handle's place and length within it.
struct ScrollBarParts {
    QRect groove;
    QRect handle;
};

ScrollBarParts scrollBarParts(const QStyleOptionSlider &bar, int minimumHandle)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect groove = bar.rect;
    const int length = horizontal ? groove.width() : groove.height();
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int handleLength = length;
    if (range > 0) {
        const qint64 page = std::max(1, bar.pageStep);
        handleLength = int(qint64(length) * page / (range + page));
        handleLength = std::clamp(handleLength, std::min(minimumHandle, length), length);
    }
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - handleLength, bar.upsideDown);
    QRect handle = horizontal ? QRect(groove.x() + start, groove.y(), handleLength, groove.height())
                              : QRect(groove.x(), groove.y() + start, groove.width(), handleLength);
    if (horizontal)
        handle = QStyle::visualRect(bar.direction, groove, handle);
    return {groove, handle};
}

class KitStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The platform's scroll bar draws gradients, bevels and arrows, and costs most of a
    // millisecond a frame each; the kit's look is flat, so it is drawn flat here.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const VeltrinPalette &colours = VeltrinTheme::palette();
        const ScrollBarParts parts = scrollBarParts(*bar, minimumHandle(option, widget));
        painter->fillRect(parts.groove, colours.background);
        if (bar->maximum <= bar->minimum || !(bar->state & State_Enabled))
            return;
        const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
        QColor ink = colours.textTertiary;
        if (onHandle && (bar->state & State_Sunken))
            ink = colours.text;
        else if (onHandle && (bar->state & State_MouseOver))
            ink = colours.textSecondary;
        // Inset so that the handle reads as a bar within the groove.
        const int inset = std::max(
            2, (bar->orientation == Qt::Horizontal ? parts.groove.height() : parts.groove.width()) / 4);
        const QRectF handle = QRectF(parts.handle).adjusted(inset, inset, -inset, -inset);
        if (handle.isEmpty())
            return;
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(veltrinFaded(ink, 0.7));
        painter->drawRoundedRect(handle, radius, radius);
        painter->restore();
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const ScrollBarParts parts = scrollBarParts(*bar, minimumHandle(option, widget));
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect &g = parts.groove;
        const QRect &h = parts.handle;
        switch (part) {
        case SC_ScrollBarGroove:
            return g;
        case SC_ScrollBarSlider:
            return h;
        case SC_ScrollBarSubPage:
        case SC_ScrollBarAddPage: {
            const QRect before = horizontal ? QRect(g.left(), g.top(), h.left() - g.left(), g.height())
                                            : QRect(g.left(), g.top(), g.width(), h.top() - g.top());
            const QRect after = horizontal
                                    ? QRect(h.right() + 1, g.top(), g.right() - h.right(), g.height())
                                    : QRect(g.left(), h.bottom() + 1, g.width(), g.bottom() - h.bottom());
            // The minimum lies to the right in a horizontal bar laid out right to left.
            const bool flipped = horizontal && bar->direction == Qt::RightToLeft;
            return (part == SC_ScrollBarSubPage) != flipped ? before : after;
        }
        default: // no step buttons
            return {};
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &point, const QWidget *widget) const override
    {
        if (control != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider *>(option))
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(point))
                return part;
        return option->rect.contains(point) ? SC_ScrollBarGroove : SC_None;
    }

    int minimumHandle(const QStyleOption *option, const QWidget *widget) const
    {
        return pixelMetric(PM_ScrollBarSliderMin, option, widget);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
            return chevrons(icon == SP_ToolBarVerticalExtensionButton, widget);
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void installKitStyle()
{
    if (dynamic_cast<KitStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new KitStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace quorvel
