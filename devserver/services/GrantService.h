// The application registry, the access matrix, and granting, revoking and
// re-timing roles.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// The access matrix is answered as bytes written straight from the directory.
class GrantService final
    : public v1::GrantService::WithRawCallbackMethod_GetAccessMatrix<v1::GrantService::CallbackService> {
public:
    explicit GrantService(Calls &calls);

    grpc::ServerUnaryReactor *ListApps(grpc::CallbackServerContext *context,
                                       const v1::ListAppsRequest *request,
                                       v1::ListAppsResponse *response) override;
    // The raw base class replaces the typed signature with byte buffers, so this method decodes
    // the request and encodes the answer itself.
    grpc::ServerUnaryReactor *GetAccessMatrix(grpc::CallbackServerContext *context,
                                              const grpc::ByteBuffer *request,
                                              grpc::ByteBuffer *response) override;
    // The response carries either the grant, when the role is not privileged, or the approval
    // request that was opened instead.
    grpc::ServerUnaryReactor *GrantRole(grpc::CallbackServerContext *context,
                                        const v1::GrantRoleRequest *request,
                                        v1::GrantResponse *response) override;
    grpc::ServerUnaryReactor *RevokeGrant(grpc::CallbackServerContext *context,
                                          const v1::RevokeGrantRequest *request,
                                          v1::Grant *response) override;
    // Answers with the grant when the expiry is unchanged, moves earlier, or belongs to an
    // ordinary role. Moving the end of a privileged role later answers with an approval request.
    grpc::ServerUnaryReactor *SetGrantExpiry(grpc::CallbackServerContext *context,
                                             const v1::SetGrantExpiryRequest *request,
                                             v1::GrantResponse *response) override;

private:
    // Held by reference and not owned, so it must outlive the service; the handlers reach the
    // directory through it.
    Calls &calls_;
};

} // namespace quorvel::devserver
