#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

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

// A one-line editor without its own frame, caret or background.
class KitLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit KitLineEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    CaretBlink m_blink;
};

// A multi-line editor without its own frame, caret or background.
class KitTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit KitTextEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    CaretBlink m_blink;
};

} // namespace quorvel
