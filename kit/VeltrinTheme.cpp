/*
 * Keeps one current appearance for the application and tells widgets when it switches. A palette
 * or theme event, or a call to force, leads to recheck, which compares the wanted brightness with
 * m_current and emits changed only on a real difference. The connections made by follow then apply
 * colours again and repaint.
 */
#include "kit/VeltrinTheme.h"

#include "kit/VeltrinApp.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace quorvel {

VeltrinTheme::VeltrinTheme(QObject *parent) : QObject(parent)
{
    m_current = platformBrightness();
    qApp->installEventFilter(this);
}

VeltrinTheme &VeltrinTheme::instance()
{
    // Owned by the application object, so a new application gets a fresh one.
    static QPointer<VeltrinTheme> theme;
    if (!theme)
        theme = new VeltrinTheme(qApp);
    return *theme;
}

const VeltrinPalette &VeltrinTheme::palette()
{
    return brightness() == VeltrinBrightness::dark ? VeltrinPalette::dark() : VeltrinPalette::light();
}

VeltrinBrightness VeltrinTheme::brightness()
{
    return instance().m_current;
}

void VeltrinTheme::force(std::optional<VeltrinBrightness> brightness)
{
    instance().m_forced = brightness;
    instance().recheck();
}

VeltrinThemeData VeltrinTheme::dataOf(const QWidget *context)
{
    for (auto *w = context; w; w = w->parentWidget()) {
        if (auto *app = qobject_cast<const VeltrinApp *>(w))
            return app->theme();
    }
    return {};
}

void VeltrinTheme::follow(QWidget *widget, std::function<void()> apply)
{
    if (apply)
        apply();
    // The widget is the connection's context, so Qt drops the connection when the widget is
    // destroyed and the captured pointer is not used after that.
    connect(&instance(), &VeltrinTheme::changed, widget, [widget, apply = std::move(apply)] {
        if (apply)
            apply();
        widget->update();
    });
}

bool VeltrinTheme::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if ((type == QEvent::ApplicationPaletteChange && watched == qApp) || type == QEvent::ThemeChange)
        recheck();
    return QObject::eventFilter(watched, event);
}

VeltrinBrightness VeltrinTheme::platformBrightness() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    return window.lightness() < 128 ? VeltrinBrightness::dark : VeltrinBrightness::light;
}

void VeltrinTheme::recheck()
{
    const auto now = m_forced.value_or(platformBrightness());
    if (now == m_current)
        return;
    // Stored first, so slots that call palette() get the new one.
    m_current = now;
    emit changed();
}

} // namespace quorvel
