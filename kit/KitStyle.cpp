/*
 * Puts a proxy around the application's style that draws the two toolbar extension icons itself
 * and passes other icon requests to the base style. After installKitStyle has run, a request
 * reaches standardIcon, which hands the orientation and the asking widget to chevrons.
 */
#include "kit/KitStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

namespace quorvel {

namespace {

QIcon chevrons(bool vertical, const QWidget *widget)
{
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    // Sized in device pixels: at a ratio of 2 the pixmap is 32 by 32, while painting below stays
    // in 16 by 16 units.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    painter.setPen(
        QPen(palette.color(QPalette::ButtonText), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With the origin at the centre, the turn and the right-to-left mirroring keep the drawing
    // inside the pixmap.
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

class KitStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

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
    // A second call would wrap the proxy in another one.
    if (dynamic_cast<KitStyle *>(QApplication::style()))
        return;
    // The proxy owns its base, so it gets a fresh instance made by name, not the style being
    // replaced.
    QApplication::setStyle(new KitStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace quorvel
