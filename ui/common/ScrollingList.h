#pragma once

#include <QScrollArea>

#include <functional>
#include <vector>

namespace quorvel::state {
class BaseStore;
}

namespace quorvel::ui {

struct ScreenContext;

// A screen's scrolling column, whose items are replaced whole on every render. The scroll
// position stays where the user left it, and keyboard focus goes back to the control of
// the same name (objectName) when the new items have one.
class ScrollingList : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingList(int margin, int spacing = 12, QWidget *parent = nullptr);

    void setItems(std::vector<QWidget *> items);
    // Adds items after those already there.
    void appendItems(std::vector<QWidget *> items);
    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
};

// Calls `render` whenever the controller or one of the stores that `stores` names notifies;
// follows the scope when it switches between the workspace's stores and its placeholders.
// The connections live as long as `screen`.
void followStores(QWidget *screen, const ScreenContext &context,
                  std::function<std::vector<const state::BaseStore *>()> stores,
                  std::function<void()> render);

} // namespace quorvel::ui
