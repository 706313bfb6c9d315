#include "api/UpdateSignalSink.h"

#include <atomic>

namespace quorvel::api {

namespace {
// Read from gRPC threads when calls are created and observed.
std::atomic<UpdateSignalSink *> registeredSink{nullptr};
} // namespace

void registerUpdateSignalSink(UpdateSignalSink *sink)
{
    registeredSink.store(sink);
}

UpdateSignalSink *updateSignalSink()
{
    return registeredSink.load();
}

} // namespace quorvel::api
