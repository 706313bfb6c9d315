// Reading and exporting the audit trail.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Declares the gRPC callback handlers for the audit trail. ListAudit answers with a single
// message, while ExportAudit returns a write reactor that sends a series of them. Both work
// through the shared Calls object, which has to outlive the service.
class AuditService final : public v1::AuditService::CallbackService {
public:
    explicit AuditService(Calls &calls);

    grpc::ServerUnaryReactor *ListAudit(grpc::CallbackServerContext *context,
                                        const v1::ListAuditRequest *request,
                                        v1::ListAuditResponse *response) override;
    grpc::ServerWriteReactor<v1::ExportAuditResponse> *
    ExportAudit(grpc::CallbackServerContext *context, const v1::ExportAuditRequest *request) override;

private:
    Calls &calls_;
};

} // namespace quorvel::devserver
