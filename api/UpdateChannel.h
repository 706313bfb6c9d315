#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api/ChannelTarget.h"

#include <grpcpp/channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

namespace quorvel::api {

// The TLS channel to the identity server. Every call it carries goes through
// the update interceptor: once an updater is registered, the call gets the
// app header and its reply metadata is reported to the updater.
//
// grpc++ has no client-side limit on a connection's age, so the channel keeps
// one grpc::Channel (with its own subchannels) at a time and starts a fresh one
// for new calls once the current one has served calls for maxConnectionAge.
// Calls already running, such as the watch stream, stay where they are.
// Used on the UI thread only.
class UpdateChannel {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds maxConnectionAge{3000};

    UpdateChannel(std::shared_ptr<grpc::ChannelCredentials> credentials, grpc::ChannelArguments arguments,
                  ChannelTarget target, Clock clock);

    // The channel a new call starts on; none once shut down.
    std::shared_ptr<grpc::Channel> forNewCall();
    // Drops this object's channels; each is destroyed once no call holds it.
    void shutDown();

    const ChannelTarget &target() const { return m_target; }

private:
    std::shared_ptr<grpc::Channel> makeChannel() const;

    std::shared_ptr<grpc::ChannelCredentials> m_credentials;
    grpc::ChannelArguments m_arguments;
    ChannelTarget m_target;
    Clock m_clock;
    std::shared_ptr<grpc::Channel> m_current;
    std::optional<std::chrono::steady_clock::time_point> m_firstCall;
};

// A new channel that trusts only the certificate authorities in
// `caCertificates` (PEM). Throws ApiError when they are empty or not PEM
// certificates, before any channel exists.
std::unique_ptr<UpdateChannel> createChannel(const QByteArray &caCertificates,
                                             ChannelTarget target = ChannelTarget::fromBuildSettings(),
                                             UpdateChannel::Clock clock = std::chrono::steady_clock::now);

} // namespace quorvel::api
