// The gRPC server over TLS with every identity service.
#pragma once

#include "rpc/Calls.h"
#include "services/AuthService.h"
#include "services/PeopleService.h"
#include "services/SessionService.h"

#include <grpcpp/server.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct ServerIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

class IdentityServer {
public:
    IdentityServer(Directory &directory, CallHooks &hooks);
    ~IdentityServer();

    Calls &calls() { return calls_; }
    // Further services, registered before start().
    void addService(grpc::Service *service);

    // Listens on "host:port" (port 0 picks a free one). Returns the port, or 0
    // when it cannot listen.
    int start(const std::string &address, const ServerIdentity &identity);
    // Ends running calls after a short grace period.
    void shutdown();

private:
    Calls calls_;
    AuthService auth_;
    PeopleService people_;
    SessionService sessions_;
    std::vector<grpc::Service *> extraServices_;
    std::unique_ptr<grpc::Server> server_;
};

} // namespace quorvel::devserver
