/*
 * Hands the registry a save panel bound to the window and a keychain store, both as shared
 * pointers.
 */
#include "host/Plugins.h"

#include "host/SavePanel.h"
#include "host/plugins/KeychainSecureStorage.h"
#include "util/PluginRegistry.h"

namespace quorvel::host {

void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window)
{
    registry.registerFileSelector(std::make_shared<SavePanel>(window));
    registry.registerSecureStorage(std::make_shared<KeychainSecureStorage>());
}

} // namespace quorvel::host
