/*
 * Assembles the identity services into one gRPC server over TLS and controls its life. The
 * services share one call context, and the watch service also uses the hub that feeds its streams.
 * Extra services must be added before the start, because registration happens only there. Stopping
 * first ends the calls that could wait for long, then the server itself.
 */
#include "IdentityServer.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>

namespace quorvel::devserver {

IdentityServer::IdentityServer(Directory &directory, CallHooks &hooks, ServerSettings settings)
    : calls_(directory, hooks), hub_(directory, settings.heartbeat), auth_(calls_), people_(calls_),
      sessions_(calls_), grants_(calls_), approvals_(calls_), audit_(calls_), system_(calls_),
      watch_(calls_, hub_)
{
}

IdentityServer::~IdentityServer()
{
    shutdown();
}

// Only the pointer is kept: the caller owns the service and must keep it alive until shutdown()
// has returned.
void IdentityServer::addService(grpc::Service *service)
{
    extraServices_.push_back(service);
}

int IdentityServer::start(const std::string &address, const ServerIdentity &identity)
{
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({identity.privateKeyPem, identity.certificatePem});

    grpc::ServerBuilder builder;
    // Filled in by BuildAndStart(), with the port actually bound when the address asks for port 0.
    int port = 0;
    builder.AddListeningPort(address, grpc::SslServerCredentials(tls), &port);
    // Clients ping every 30 s while calls run, also while no data flows
    // (a quiet watch stream); such pings must not count as abuse.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10'000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    // 0 removes the limit on bad pings, so no number of them closes a connection.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
    for (auto *service : std::initializer_list<grpc::Service *>{&auth_, &people_, &sessions_, &grants_,
                                                                &approvals_, &audit_, &system_, &watch_})
        builder.RegisterService(service);
    for (auto *service : extraServices_)
        builder.RegisterService(service);
    server_ = builder.BuildAndStart();
    if (!server_)
        return 0;
    return port;
}

void IdentityServer::shutdown()
{
    if (!server_)
        return;
    // Streams and delayed calls are released before Shutdown(), or they could use up the grace
    // period; calls still running after 2 s are cancelled.
    hub_.close(grpc::Status(grpc::StatusCode::UNAVAILABLE, "The identity server is stopping."));
    calls_.waits().cancelAll();
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
    // Makes a second call return early, such as the destructor's after an explicit shutdown.
    server_.reset();
}

} // namespace quorvel::devserver
