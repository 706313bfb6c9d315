#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <type_traits>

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
        m_blink.restart();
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
};

using KitLineEdit = KitCaretEditor<QLineEdit>;
using KitTextEdit = KitCaretEditor<QPlainTextEdit>;

} // namespace quorvel
