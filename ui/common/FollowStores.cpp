/*
 * Redraws a screen whenever the session, the workspace scope or one of its stores reports a
 * change. A StoreFollower hangs on the screen and holds two callbacks, one naming the stores and
 * one drawing. The stores are asked for again after each scope change, so the callback must look
 * them up when called and not return ones found earlier.
 */
#include "ui/common/FollowStores.h"

#include "state/AppsStore.h"
#include "state/BaseStore.h"
#include "state/SessionController.h"
#include "state/WorkspaceScope.h"
#include "ui/common/ScreenContext.h"

namespace quorvel::ui {

namespace {

class StoreFollower : public QObject {
public:
    StoreFollower(QWidget *screen, const ScreenContext &context,
                  std::function<std::vector<const state::BaseStore *>()> stores, std::function<void()> render)
        : QObject(screen), m_stores(std::move(stores)), m_render(std::move(render))
    {
        connect(&context.controller, &state::SessionController::changed, this, [this] { m_render(); });
        connect(&context.scope, &state::WorkspaceScope::changed, this, [this] {
            // Listening comes before drawing, so a change that a new store reports while the
            // screen is drawn is not missed.
            listen();
            m_render();
        });
        // This only connects; the first drawing is left to the caller.
        listen();
    }

private:
    void listen()
    {
        // Without dropping the old connections, a store named both before and after a scope change
        // would draw the screen twice for each change.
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
    // The screen is the follower's parent and deletes it, which also ends its connections, so no
    // pointer is kept.
    new StoreFollower(screen, context, std::move(stores), std::move(render));
}

void followStoresAndRegistry(QWidget *screen, const ScreenContext &context,
                             std::function<const state::BaseStore *()> own, std::function<void()> render)
{
    followStores(
        screen, context,
        [&scope = context.scope, own = std::move(own)] {
            return std::vector<const state::BaseStore *>{own(), &scope.store<state::AppsStore>()};
        },
        std::move(render));
}

void loadRegistryOnce(const ScreenContext &context)
{
    auto &apps = context.scope.store<state::AppsStore>();
    // A registry that is already loaded is left as it is, so screens can call this each time they
    // open.
    if (!apps.loaded())
        apps.reload({.quiet = true});
}

} // namespace quorvel::ui
