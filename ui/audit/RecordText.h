#pragma once

#include "kit/VeltrinLabel.h"

#include <QHash>

#include <utility>
#include <vector>

namespace quorvel::ui {

// A record as the server sent it, in the monospaced face, wrapped at any character so that
// long JSON stays within its place. Only the lines in view are drawn, so a record of many
// kilobytes costs a frame no more than a short one. The text can be selected with the mouse
// (or all of it with Select All) and copied; screen readers read it as one text.
class RecordText : public VeltrinLabel {
    Q_OBJECT

public:
    explicit RecordText(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The selected text; empty when nothing is selected.
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Line {
        int start;
        int length;
    };
    // The lines for `width`, kept for the last width asked.
    const std::vector<Line> &linesFor(int width) const;
    qreal advance(QChar c) const;
    int indexAt(QPointF point) const;
    int lineHeight() const;

    mutable QHash<char16_t, qreal> m_advances;
    mutable int m_linesWidth = -1;
    mutable std::vector<Line> m_lines;
    int m_anchor = 0;
    int m_cursor = 0;
};

} // namespace quorvel::ui
