#pragma once

#include <QWidget>

namespace quorvel {

// A row that tracks whether the pointer is over it and reports a completed left click.
class KitHoverRow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    bool isHovered() const { return m_hovered; }

protected:
    // A left button released over the row.
    virtual void tapped() = 0;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace quorvel
