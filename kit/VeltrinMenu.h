#pragma once

#include "kit/KitAccessible.h"
#include "kit/KitHover.h"
#include "kit/VeltrinIcon.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

struct VeltrinMenuItem {
    QString label{};
    std::function<void()> onSelected{};
    std::optional<VeltrinGlyph> icon{};
};

// Where a pop-up menu goes: its top-left at `position`, moved inward so that it stays
// 4 away from every edge of the area.
struct MenuLayout {
    static constexpr int edge = 4;
    static QPoint place(QSize area, QSize panel, QPoint position);
};

// One item of an open menu.
class MenuRow : public KitHoverRow, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int height = 22;
    static constexpr int padding = 8;

    MenuRow(VeltrinMenuItem item, std::function<void()> onClick, QWidget *parent = nullptr);
    const VeltrinMenuItem &item() const { return m_item; }
    int naturalWidth() const;
    QSize sizeHint() const override { return {naturalWidth(), height}; }
    // Chooses the item, as a click does.
    void activate() { m_onClick(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void tapped() override { m_onClick(); }
    // Up, Down, Home and End move between the items, Return and Space choose.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    VeltrinMenuItem m_item;
    std::function<void()> m_onClick;
};

// The menu's box: as wide as its widest row, at least `minWidth`, at most 360.
class MenuPanel : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int maxWidth = 360;
    static constexpr int inset = 4;

    MenuPanel(std::vector<VeltrinMenuItem> items, int minWidth, std::function<void(int)> onChoose,
              QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QList<MenuRow *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<MenuRow *> m_rows;
    int m_minWidth;
};

// Shows `items` as a pop-up menu whose top-left is at `position` (in the coordinates of
// the window that holds `context`), at least `minWidth` wide; yields when it closes.
// A click on a row closes the menu, then runs the row's action. With no items it yields at once.
QCoro::Task<> showVeltrinMenu(QWidget *context, std::vector<VeltrinMenuItem> items, QPoint position,
                              int minWidth = 0);

} // namespace quorvel
