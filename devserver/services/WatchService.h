// The live stream of identity events.
#pragma once

#include "rpc/Calls.h"
#include "services/WatchHub.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Hands its calls object and hub on to each stream it opens. It holds only references, so both
// must outlive the service and those streams.
class WatchService final : public v1::WatchService::CallbackService {
public:
    WatchService(Calls &calls, WatchHub &hub);

    grpc::ServerWriteReactor<v1::IdentityEvent> *Watch(grpc::CallbackServerContext *context,
                                                       const v1::WatchRequest *request) override;

private:
    Calls &calls_;
    WatchHub &hub_;
};

} // namespace quorvel::devserver
