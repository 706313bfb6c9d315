#include "host/Plugins.h"

#include "host/KeychainStorage.h"
#include "host/SavePanel.h"
#include "util/AppIdentity.h"
#include "util/PluginRegistry.h"

namespace quorvel::host {

void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window)
{
    registry.registerFileSelector(std::make_shared<SavePanel>(window));
    registry.registerSecureStorage(std::make_shared<KeychainStorage>(AppIdentity::current().bundleId));
}

} // namespace quorvel::host
