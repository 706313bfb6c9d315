// The gRPC server over TLS with every identity service.
#pragma once

#include "rpc/Calls.h"
#include "services/ApprovalService.h"
#include "services/AuditService.h"
#include "services/AuthService.h"
#include "services/GrantService.h"
#include "services/PeopleService.h"
#include "services/SessionService.h"
#include "services/SystemService.h"
#include "services/WatchHub.h"
#include "services/WatchService.h"

#include <grpcpp/server.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct ServerIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

struct ServerSettings {
    // How often a quiet watch stream gets a heartbeat.
    std::chrono::seconds heartbeat{15};
};

class IdentityServer {
public:
    IdentityServer(Directory &directory, CallHooks &hooks, ServerSettings settings = {});
    ~IdentityServer();

    Calls &calls() { return calls_; }
    WatchHub &watchHub() { return hub_; }
    // Further services, registered before start().
    void addService(grpc::Service *service);

    // Listens on "host:port" (port 0 picks a free one). Returns the port, or 0
    // when it cannot listen.
    int start(const std::string &address, const ServerIdentity &identity);
    // Ends watch streams and delayed calls at once, other calls after a short
    // grace period.
    void shutdown();

private:
    Calls calls_;
    WatchHub hub_;
    AuthService auth_;
    PeopleService people_;
    SessionService sessions_;
    GrantService grants_;
    ApprovalService approvals_;
    AuditService audit_;
    SystemService system_;
    WatchService watch_;
    std::vector<grpc::Service *> extraServices_;
    std::unique_ptr<grpc::Server> server_;
};

} // namespace quorvel::devserver
