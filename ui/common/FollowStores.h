#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel::state {
class BaseStore;
}

namespace quorvel::ui {

struct ScreenContext;

// Calls `render` whenever the controller or one of the stores that `stores` names notifies;
// follows the scope when it switches between the workspace's stores and its placeholders.
// The connections live as long as `screen`.
void followStores(QWidget *screen, const ScreenContext &context,
                  std::function<std::vector<const state::BaseStore *>()> stores,
                  std::function<void()> render);

// followStores for a screen that names apps by the registry: `own`, then the registry.
void followStoresAndRegistry(QWidget *screen, const ScreenContext &context,
                             std::function<const state::BaseStore *()> own, std::function<void()> render);

// Reads the registry quietly unless it has been read.
void loadRegistryOnce(const ScreenContext &context);

} // namespace quorvel::ui
