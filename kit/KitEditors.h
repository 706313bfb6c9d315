#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <type_traits>
#include <utility>

class QStyle;

namespace quorvel {

// Blinks the kit's caret (accent, 2 wide, radius 2) for an editor that draws its own.
class CaretBlink : public QObject {
    Q_OBJECT

public:
    explicit CaretBlink(QWidget *editor);
    bool isOn() const { return m_on; }
    void restart();

private:
    QWidget *m_editor;
    QTimer m_timer;
    bool m_on = true;
};

void paintVeltrinCaret(QWidget *surface, const QRect &cursorRect);

QStyle *kitEditorStyle();

// An editor without its own frame or background that draws the kit's caret.
template <typename Editor> class KitCaretEditor : public Editor {
public:
    explicit KitCaretEditor(QWidget *parent = nullptr) : Editor(parent), m_blink(surface())
    {
        this->setAttribute(Qt::WA_MacShowFocusRect, false);
        if constexpr (std::is_same_v<Editor, QLineEdit>) {
            this->setStyle(kitEditorStyle());
            this->setFrame(false);
        } else {
            this->setCursorWidth(0);
            this->setFrameShape(QFrame::NoFrame);
            this->document()->setDocumentMargin(0);
        }
    }

    // Whether `event` is a key that this editor left alone and that is now passing
    // through its parent on the way up; answers once.
    bool takePassedUp(const QKeyEvent *event) { return event == std::exchange(m_passedUp, nullptr); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Editor::paintEvent(event);
        if (this->hasFocus() && !this->isReadOnly() && m_blink.isOn())
            paintVeltrinCaret(surface(), this->cursorRect());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        Editor::keyPressEvent(event);
        m_passedUp = event->isAccepted() ? nullptr : event;
        m_blink.restart();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        Editor::keyReleaseEvent(event);
        m_passedUp = event->isAccepted() ? nullptr : event;
    }
    void focusInEvent(QFocusEvent *event) override
    {
        Editor::focusInEvent(event);
        m_blink.restart();
    }

private:
    QWidget *surface()
    {
        if constexpr (std::is_same_v<Editor, QLineEdit>)
            return this;
        else
            return this->viewport();
    }

    CaretBlink m_blink;
    const QKeyEvent *m_passedUp = nullptr;
};

using KitLineEdit = KitCaretEditor<QLineEdit>;
using KitTextEdit = KitCaretEditor<QPlainTextEdit>;

// Whether `event`, reaching the parent of `editor`, is one the kit editor left alone.
inline bool keyPassedUpFrom(QWidget *editor, const QKeyEvent *event)
{
    if (auto *line = dynamic_cast<KitLineEdit *>(editor))
        return line->takePassedUp(event);
    if (auto *text = dynamic_cast<KitTextEdit *>(editor))
        return text->takePassedUp(event);
    return false;
}

} // namespace quorvel
