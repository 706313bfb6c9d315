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

QStyle *editorStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new EditorStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

CaretBlink::CaretBlink(QWidget *editor) : QObject(editor), m_editor(editor)
{
    const int flash = QApplication::cursorFlashTime();
    m_timer.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_editor->hasFocus() && !m_editor->parentWidget()->hasFocus())
            m_timer.stop();
        m_on = !m_on;
        m_editor->update();
    });
}

void CaretBlink::restart()
{
    m_on = true;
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
    p.drawRoundedRect(QRectF(cursorRect.left() - 1, cursorRect.top(), 2, cursorRect.height()), 1, 1);
}

KitLineEdit::KitLineEdit(QWidget *parent) : QLineEdit(parent), m_blink(this)
{
    setStyle(editorStyle());
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void KitLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (hasFocus() && !isReadOnly() && m_blink.isOn())
        paintVeltrinCaret(this, cursorRect());
}

void KitLineEdit::keyPressEvent(QKeyEvent *event)
{
    QLineEdit::keyPressEvent(event);
    m_blink.restart();
}

void KitLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_blink.restart();
}

KitTextEdit::KitTextEdit(QWidget *parent) : QPlainTextEdit(parent), m_blink(viewport())
{
    setCursorWidth(0);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    document()->setDocumentMargin(0);
}

void KitTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (hasFocus() && !isReadOnly() && m_blink.isOn())
        paintVeltrinCaret(viewport(), cursorRect());
}

void KitTextEdit::keyPressEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyPressEvent(event);
    m_blink.restart();
}

void KitTextEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    m_blink.restart();
}

} // namespace quorvel
