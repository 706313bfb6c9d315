// Listing and ending sessions.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Declares the gRPC callback handlers for sessions, each returning the reactor that finishes its
// call. One ending call takes a session id and the other works on a person's sessions together, so
// the first has to find the owner from the session, while the second starts from the username.
class SessionService final : public v1::SessionService::CallbackService {
public:
    explicit SessionService(Calls &calls);

    grpc::ServerUnaryReactor *ListSessions(grpc::CallbackServerContext *context,
                                           const v1::ListSessionsRequest *request,
                                           v1::ListSessionsResponse *response) override;
    grpc::ServerUnaryReactor *EndSession(grpc::CallbackServerContext *context,
                                         const v1::EndSessionRequest *request,
                                         v1::EndSessionResponse *response) override;
    grpc::ServerUnaryReactor *EndAllSessions(grpc::CallbackServerContext *context,
                                             const v1::EndAllSessionsRequest *request,
                                             v1::EndAllSessionsResponse *response) override;

private:
    // Not owned, and also used inside the lambdas that the handlers pass to it, so it must outlive
    // this service.
    Calls &calls_;
};

} // namespace quorvel::devserver
