#pragma once

#include "kit/KitAccessible.h"
#include "kit/KitHover.h"
#include "kit/VeltrinIcon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quorvel {

struct VeltrinSidebarItem {
    QString id{};
    QString label{};
    VeltrinGlyph icon = VeltrinGlyph::info;
    QString badge{}; // empty: none

    bool operator==(const VeltrinSidebarItem &) const = default;
};

// One row of the sidebar (key "sidebar-" + item id).
class SidebarRow : public KitHoverRow, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    static constexpr int height = 28;

    explicit SidebarRow(QWidget *parent = nullptr);
    void setItem(VeltrinSidebarItem item, bool selected, std::function<void()> onTap);
    const VeltrinSidebarItem &item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {160, height}; }
    // Chooses the row, as a click does; a disabled sidebar takes no choice.
    void activate()
    {
        if (isEnabled())
            tapped();
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void tapped() override;
    // Up and Down move between the rows; Return and Space choose one.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    VeltrinSidebarItem m_item;
    bool m_selected = false;
    std::function<void()> m_onTap;
};

struct VeltrinSidebarProps {
    std::vector<VeltrinSidebarItem> items{};
    QString selectedId{};
    std::function<void(const QString &id)> onSelect{};
    QWidget *header = nullptr;
    QWidget *footer = nullptr;
};

// The section list: header, a scrolling list of rows, footer. It never changes its own
// selection: the owner passes a new `selectedId`.
class VeltrinSidebar : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSidebarProps;

    explicit VeltrinSidebar(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    QList<SidebarRow *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QVBoxLayout *m_list;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    QList<SidebarRow *> m_rows;
    std::function<void(const QString &)> m_onSelect;
};

} // namespace quorvel
