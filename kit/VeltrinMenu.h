#pragma once

#include "kit/KitAccessible.h"
#include "kit/KitHover.h"
#include "kit/KitTypeAhead.h"
#include "kit/VeltrinIcon.h"

#include <QCoroTask>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QScrollArea;

namespace quorvel {

struct VeltrinMenuItem {
    QString label{};
    std::function<void()> onSelected{};
    std::optional<VeltrinGlyph> icon{};
};

// Where a pop-up menu goes: its top-left at `position`, moved inward so that it stays
// 4 away from every edge of the area.
// A menu taller than the area is cut to fit it and scrolls.
struct MenuLayout {
    static constexpr int edge = 4;
    static QPoint place(QSize area, QSize panel, QPoint position);
    // The height a panel that wants `height` gets in `area`.
    static int fitHeight(QSize area, int height)
    {
        return std::max(0, std::min(height, area.height() - 2 * edge));
    }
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
    // Up, Down, Home, End, Page Up and Page Down move between the items, letters go to
    // the item they begin, Return and Space choose.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    VeltrinMenuItem m_item;
    std::function<void()> m_onClick;
};

// The menu's box: as wide as its widest row, at least `minWidth`, at most 360. Its rows
// scroll when the box is less tall than they are; the focused row stays in view.
class MenuPanel : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int maxWidth = 360;
    static constexpr int inset = 4;

    MenuPanel(std::vector<VeltrinMenuItem> items, int minWidth, std::function<void(int)> onChoose,
              QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The panel's size in `area`: cut to the area's height, and wider by a scroll bar then.
    QSize sizeWithin(QSize area) const;
    QList<MenuRow *> rows() const { return m_rows; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Rows that fit in the visible part: the step of Page Up and Page Down.
    int rowsPerPage() const;
    // Scrolls so that `row` is in view.
    void reveal(MenuRow *row);
    // Whether the key goes to type-ahead (a space does while a prefix is being typed).
    bool typesAhead(const QKeyEvent *event) const;
    // The row that typing `text` goes to, from `from`; none when no label begins so.
    MenuRow *typedAhead(MenuRow *from, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int naturalWidth() const;
    int scrollBarWidth() const;

    QList<MenuRow *> m_rows;
    QScrollArea *m_scroll;
    KitTypeAhead m_typeAhead;
    int m_minWidth;
    mutable int m_naturalWidth = -1; // measured once: 10,000 labels are not measured at every layout
};

// Shows `items` as a pop-up menu whose top-left is at `position` (in the coordinates of
// the window that holds `context`), at least `minWidth` wide; yields when it closes.
// A click on a row closes the menu, then runs the row's action. With no items it yields at once.
QCoro::Task<> showVeltrinMenu(QWidget *context, std::vector<VeltrinMenuItem> items, QPoint position,
                              int minWidth = 0);

} // namespace quorvel
