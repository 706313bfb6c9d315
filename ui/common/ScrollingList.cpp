#include "ui/common/ScrollingList.h"

#include "state/BaseStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/common/ScreenContext.h"

#include <QApplication>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// The name of the focused control inside `column`, or of its nearest named ancestor there
// (the focus may be on an editor inside a kit field).
QString focusedName(const QWidget *column)
{
    for (const QWidget *w = QApplication::focusWidget(); w && w != column; w = w->parentWidget()) {
        if (!column->isAncestorOf(w))
            return {};
        if (!w->objectName().isEmpty())
            return w->objectName();
    }
    return {};
}

} // namespace

ScrollingList::ScrollingList(int margin, int spacing, QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which scroll into view
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    setWidget(m_column);
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
}

void ScrollingList::setItems(std::vector<QWidget *> items)
{
    const QString focused = focusedName(m_column);
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    // The old items leave the layout at once; the stretch at the end stays.
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (QWidget *item : items) {
        layout->insertWidget(at++, item);
        // Shown now rather than on the layout's next pass, so that the focus can move to it.
        item->show();
    }
    if (focused.isEmpty())
        return;
    for (QWidget *item : items) {
        QWidget *match = item->objectName() == focused ? item : item->findChild<QWidget *>(focused);
        if (match && match->focusPolicy() != Qt::NoFocus) {
            match->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ScrollingList::appendItems(std::vector<QWidget *> items)
{
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    for (QWidget *item : items) {
        layout->insertWidget(layout->count() - 1, item);
        item->show();
    }
}

namespace {

class StoreFollower : public QObject {
public:
    StoreFollower(QWidget *screen, const ScreenContext &context,
                  std::function<std::vector<const state::BaseStore *>()> stores, std::function<void()> render)
        : QObject(screen), m_stores(std::move(stores)), m_render(std::move(render))
    {
        connect(&context.controller, &state::SessionController::changed, this, [this] { m_render(); });
        connect(&context.scope, &state::WorkspaceScope::changed, this, [this] {
            listen();
            m_render();
        });
        listen();
    }

private:
    void listen()
    {
        for (const auto &connection : m_connections)
            disconnect(connection);
        m_connections.clear();
        for (const state::BaseStore *store : m_stores())
            m_connections.push_back(connect(store, &state::BaseStore::changed, this, [this] { m_render(); }));
    }

    std::function<std::vector<const state::BaseStore *>()> m_stores;
    std::function<void()> m_render;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace

void followStores(QWidget *screen, const ScreenContext &context,
                  std::function<std::vector<const state::BaseStore *>()> stores, std::function<void()> render)
{
    new StoreFollower(screen, context, std::move(stores), std::move(render));
}

} // namespace quorvel::ui
