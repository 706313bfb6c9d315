#pragma once

class QWidget;

namespace quorvel {
class PluginRegistry;
}

namespace quorvel::host {

// Registers every plug-in the console and the host use: the save panel, the secure store,
// then the window state.
void registerGeneratedPlugins(PluginRegistry &registry, QWidget *window);

} // namespace quorvel::host
