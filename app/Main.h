#pragma once

#include "api/ChannelTarget.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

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

// Ends a started console: its screens go, then its session's work (the watch stream
// stops, calls in flight finish); the saved session stays for the next start.
// Completes once every session it ended has closed.
QCoro::Task<> stop(std::shared_ptr<Console> console);

} // namespace quorvel::app
