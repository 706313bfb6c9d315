// The service's status and the emergency freeze.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

v1::SystemStatus systemStatus(Directory &directory);
// Freezes the service (with the reason) or lifts the freeze, records it and
// returns the status after.
v1::SystemStatus changeFreeze(Directory &directory, const Actor &actor, bool on, const std::string &reason);

class SystemService final : public v1::SystemService::CallbackService {
public:
    explicit SystemService(Calls &calls);

    grpc::ServerUnaryReactor *GetSystemStatus(grpc::CallbackServerContext *context,
                                              const v1::GetSystemStatusRequest *request,
                                              v1::SystemStatus *response) override;
    grpc::ServerUnaryReactor *Freeze(grpc::CallbackServerContext *context, const v1::FreezeRequest *request,
                                     v1::SystemStatus *response) override;

private:
    Calls &calls_;
};

} // namespace quorvel::devserver
