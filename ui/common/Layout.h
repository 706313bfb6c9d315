#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

class QScrollArea;

#include <initializer_list>
#include <vector>

namespace quorvel::ui {

// A row of controls with gaps of `gap`, pushed to the right (or left) end.
QWidget *buttonRow(std::initializer_list<QWidget *> controls, Qt::Alignment align = Qt::AlignRight,
                   int gap = 8);

// `column` at a fixed width, centred in the space it is given.
QWidget *centred(QWidget *column, int width);

// The same, inside a scroll area for columns taller than the window, with `margin` around.
QWidget *centredScrolling(QWidget *column, int width, int margin);

// A column layout on `widget`, without margins, with `spacing` between its items.
QVBoxLayout *columnLayout(QWidget *widget, int spacing);

// Puts `content` in `scroll` in place of what it showed, keeping the reader's place: the
// scroll position and the focused control (found again by its objectName).
void replaceScrolled(QScrollArea *scroll, QWidget *content);

// A fixed vertical gap.
QWidget *gap(int height);

// Items side by side, `gap` apart, starting a new line `gap` below when the next one
// would not fit; each item is centred vertically in its line.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr, int gap = 8);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> m_items;
    int m_gap;
};

// Controls in a wrapping row.
class ActionRow : public QWidget {
    Q_OBJECT

public:
    explicit ActionRow(std::vector<QWidget *> controls, QWidget *parent = nullptr);
};

// The strip of filters directly under a screen's navigation bar: controls in a wrapping
// row, with a hairline along its bottom edge.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(std::vector<QWidget *> controls, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quorvel::ui
