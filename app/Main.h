#pragma once

#include "api/UpdateChannel.h"

#include <QString>

#include <memory>

class QWidget;

namespace quorvel {
class PluginRegistry;
}

namespace quorvel::app {

class AccessApp;

struct StartOptions {
    // Empty: the certificate asset of the running bundle.
    QString caPath{};
    api::ChannelTarget target = api::ChannelTarget::fromBuildSettings();
};

// What the process keeps until it ends.
class Console;

// The App library's entry point: starts the console inside `window`. Gives none
// when the certificate authority cannot be read; the window then stays empty.
std::shared_ptr<Console> start(QWidget *window, const PluginRegistry &plugins, StartOptions options = {});

// The root control of a started console.
AccessApp *rootOf(const Console &console);

} // namespace quorvel::app
