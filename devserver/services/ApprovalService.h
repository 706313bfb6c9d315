// Listing four-eyes approval requests and deciding them.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Declares the gRPC callback handlers that list approval requests and approve, reject or cancel
// them. Approve, Reject and Cancel share one response type, the ApprovalRequest itself. Every
// handler returns a reactor, so a call may finish after its method has returned; gRPC keeps the
// request and response alive until then.
class ApprovalService final : public v1::ApprovalService::CallbackService {
public:
    explicit ApprovalService(Calls &calls);

    grpc::ServerUnaryReactor *ListApprovalRequests(grpc::CallbackServerContext *context,
                                                   const v1::ListApprovalRequestsRequest *request,
                                                   v1::ListApprovalRequestsResponse *response) override;
    grpc::ServerUnaryReactor *Approve(grpc::CallbackServerContext *context, const v1::ApproveRequest *request,
                                      v1::ApprovalRequest *response) override;
    grpc::ServerUnaryReactor *Reject(grpc::CallbackServerContext *context, const v1::RejectRequest *request,
                                     v1::ApprovalRequest *response) override;
    grpc::ServerUnaryReactor *Cancel(grpc::CallbackServerContext *context, const v1::CancelRequest *request,
                                     v1::ApprovalRequest *response) override;

private:
    // Held by reference, so the Calls object has to outlive this service.
    Calls &calls_;
};

} // namespace quorvel::devserver
