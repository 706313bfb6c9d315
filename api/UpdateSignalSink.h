#pragma once

#include "api/ServerSignals.h"

namespace quorvel::api {

// Receives the update signals of server replies: the updater, once installed.
// Called on the UI thread.
class UpdateSignalSink {
public:
    virtual ~UpdateSignalSink() = default;
    virtual void noteSignals(const ServerSignals &received) = 0;
};

// The process's one sink; none until the updater installs itself. While none is
// registered, calls carry no app header and replies are not observed. Register
// and unregister on the UI thread; a sink unregisters before it is destroyed.
void registerUpdateSignalSink(UpdateSignalSink *sink);
UpdateSignalSink *updateSignalSink();

} // namespace quorvel::api
