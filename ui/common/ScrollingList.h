#pragma once

#include <QScrollArea>

#include <vector>

namespace quorvel::ui {

// A screen's scrolling column, whose items are replaced whole on every render (an item given
// again stays). The scroll
// position stays where the user left it, and keyboard focus goes back to the control of
// the same name (objectName) when the new items have one.
class ScrollingList : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingList(int margin, int spacing = 12, QWidget *parent = nullptr);

    // Old items not among `items` are deleted.
    void setItems(std::vector<QWidget *> items);
    // Adds items after those already there.
    void appendItems(std::vector<QWidget *> items);
    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
};

} // namespace quorvel::ui
