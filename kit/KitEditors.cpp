/*
 * Gives editors a blinking caret: focus and key presses restart a CaretBlink, its timer flips the
 * phase and repaints, and the editor's paint draws the bar while the phase is on.
 */
#include "kit/KitEditors.h"

#include "kit/VeltrinTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace quorvel {

namespace {

// Hides Qt's caret (the kit draws its own) and masks obscured text with "•".
class EditorStyle : public QProxyStyle {
public:
    // A proxy style owns its base, so a fresh one is made by name rather than taking over the
    // application's.
    EditorStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

QStyle *kitEditorStyle()
{
    // Widgets don't own their style, so the application does; the pointer turns null with it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new EditorStyle;
        style->setParent(qApp);
    }
    return style;
}

CaretBlink::CaretBlink(QWidget *editor) : QObject(editor), m_editor(editor)
{
    const int flash = QApplication::cursorFlashTime();
    // A flash time covers on and off: 1000 ms flips the phase every 500.
    m_timer.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Without focus here or on the parent, this flip is the last until restart().
        if (!m_editor->hasFocus() && !m_editor->parentWidget()->hasFocus())
            m_timer.stop();
        m_on = !m_on;
        m_editor->update();
    });
}

void CaretBlink::restart()
{
    m_on = true;
    // At flash time 0 the timer isn't started, so the caret stays lit.
    if (QApplication::cursorFlashTime() > 0)
        m_timer.start();
    m_editor->update();
}

void paintVeltrinCaret(QWidget *surface, const QRect &cursorRect)
{
    QPainter p(surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeltrinTheme::palette().accent);
    // Straddles the left edge: left 10 paints from 9 to 11.
    p.drawRoundedRect(QRectF(cursorRect.left() - 1, cursorRect.top(), 2, cursorRect.height()), 1, 1);
}

} // namespace quorvel
