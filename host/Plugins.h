#pragma once

class QWidget;

namespace quorvel {
class PluginRegistry;
}

namespace quorvel::host {

// Registers every plug-in the console uses: the save panel, then the secure store.
void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window);

} // namespace quorvel::host
