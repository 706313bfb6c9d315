#include "host/Plugins.h"

#include "host/SavePanel.h"
#include "host/plugins/KeychainSecureStorage.h"
#include "host/plugins/SettingsWindowState.h"
#include "util/AppIdentity.h"
#include "util/PluginRegistry.h"

namespace quorvel::host {

void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window)
{
    registry.registerFileSelector(std::make_shared<SavePanel>(window));
    registry.registerSecureStorage(std::make_shared<KeychainSecureStorage>());
    registry.registerWindowState(std::make_shared<SettingsWindowState>(AppIdentity::current().bundleId));
}

} // namespace quorvel::host
