/*
 * Fills the registry with the host's concrete plug-ins, each created here as a shared pointer, and
 * picks the notifier at compile time: the system's user notifications on macOS, the D-Bus one
 * elsewhere.
 */
#include "host/Plugins.h"

#include "host/SavePanel.h"
#include "host/plugins/KeychainSecureStorage.h"
#include "host/plugins/SettingsWindowState.h"
#ifdef Q_OS_MACOS
#include "host/plugins/UserNotifier.h"
#else
#include "host/plugins/DesktopNotifier.h"
#endif
#include "util/AppIdentity.h"
#include "util/PluginRegistry.h"

namespace quorvel::host {

void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window)
{
    registry.registerFileSelector(std::make_shared<SavePanel>(window));
    registry.registerSecureStorage(std::make_shared<KeychainSecureStorage>());
    // The bundle identifier decides where the settings are kept, so changing it leaves an earlier
    // saved frame behind.
    registry.registerWindowState(std::make_shared<SettingsWindowState>(AppIdentity::current().bundleId));
#ifdef Q_OS_MACOS
    registry.registerNotifier(std::make_shared<UserNotifier>());
#else
    registry.registerNotifier(std::make_shared<DesktopNotifier>());
#endif
}

} // namespace quorvel::host
