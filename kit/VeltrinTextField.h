#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace quorvel {

// The editable text of a field, owned by the screen: it reads the text and clears it here.
class VeltrinTextController : public QObject {
    Q_OBJECT

public:
    explicit VeltrinTextController(QString text = {}, QObject *parent = nullptr)
        : QObject(parent), m_text(std::move(text))
    {
    }
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText({}); }

signals:
    void changed();

private:
    QString m_text;
};

struct VeltrinTextFieldProps {
    VeltrinTextController *controller = nullptr; // none: the field keeps its own
    QString placeholder{};
    bool obscure = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    int maxLines = 1;
    std::optional<int> minLines{};
    bool enabled = true;
    bool autofocus = false;
    int width = 0; // 0: as wide as its place
};

// A text field: one line (Return submits) or, with maxLines above 1, several.
class VeltrinTextField : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinTextFieldProps;

    explicit VeltrinTextField(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    VeltrinTextController *controller() const { return m_controller; }
    QString text() const;
    bool isMultiLine() const { return m_multi; }
    // The editor inside the frame (a QLineEdit or a QPlainTextEdit).
    QWidget *editor() const;
    // The name and description screen readers give the field; without a name, the placeholder.
    void setAccessibleLabel(const QString &name, const QString &description);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Keys sent to the field itself go to its editor.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildEditor();
    void syncAccessibleLabel();
    void applyColors();
    void pushToEditor();
    void editorChanged(const QString &text);
    int linesShown() const;

    Props m_props;
    QPointer<VeltrinTextController> m_controller;
    VeltrinTextController *m_own = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    bool m_multi = false;
    bool m_syncing = false;
};

struct VeltrinSearchFieldProps {
    VeltrinTextController *controller = nullptr;
    QString placeholder{};
    std::function<void(const QString &)> onChanged{};
    int width = 240;
};

// A fixed-width search box: magnifier, text, and a clear button while it holds text.
class VeltrinSearchField : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSearchFieldProps;

    explicit VeltrinSearchField(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    VeltrinTextController *controller() const { return m_controller; }
    QLineEdit *editor() const { return m_edit; }
    QWidget *clearButton() const { return m_clear; }
    // The name and description screen readers give the field; without a name, the placeholder.
    void setAccessibleLabel(const QString &name, const QString &description);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColors();
    void syncClear();
    void syncAccessibleLabel();

    Props m_props;
    QPointer<VeltrinTextController> m_controller;
    VeltrinTextController *m_own = nullptr;
    QLineEdit *m_edit;
    QWidget *m_clear;
    bool m_syncing = false;
};

} // namespace quorvel
