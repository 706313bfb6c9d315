#include "api/UpdateChannel.h"

#include "api/GrpcTuning.h"
#include "api/UnreadableAnswerCheck.h"

#include "api/PilotCa.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/support/client_interceptor.h>

#include "api/ApiError.h"
#include "api/ServerSignals.h"
#include "api/UiHandOff.h"
#include "api/UpdateSignalSink.h"
#include "util/AppIdentity.h"

namespace quorvel::api {

namespace {

using grpc::experimental::InterceptionHookPoints;

constexpr int connectTimeoutMs = 10'000;
constexpr int idleTimeoutMs = 300'000;
constexpr int keepAlivePingMs = 30'000;
constexpr int keepAliveAnswerMs = 20'000;
// Far above any reply the console reads (a 10,000-row access matrix is a few MiB).
constexpr int maxReceiveBytes = 64 * 1024 * 1024;

MetadataMap toMap(const std::multimap<grpc::string_ref, grpc::string_ref> &metadata)
{
    MetadataMap map;
    for (const auto &[key, value] : metadata)
        map.insert(QByteArray(key.data(), qsizetype(key.size())),
                   QByteArray(value.data(), qsizetype(value.size())));
    return map;
}

// The wire form of "grpc-message", which grpc++ hands over already decoded.
QByteArray percentEncoded(const std::string &text)
{
    QByteArray out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '%')
            out.append('%').append(QByteArray::number(byte, 16).rightJustified(2, '0').toUpper());
        else
            out.append(c);
    }
    return out;
}

// One reply map: parsed where it arrives, handed to the updater on the UI thread.
void observeCall(const MetadataMap &metadata)
{
    const ServerSignals signalsOfReply = ServerSignals::fromMetadata(metadata);
    if (signalsOfReply.isEmpty())
        return;
    postToUiThread([signalsOfReply] {
        if (UpdateSignalSink *sink = updateSignalSink())
            sink->noteSignals(signalsOfReply);
    });
}

class UpdateInterceptor final : public grpc::experimental::Interceptor {
public:
    void Intercept(grpc::experimental::InterceptorBatchMethods *methods) override
    {
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::PRE_SEND_INITIAL_METADATA))
            methods->GetSendInitialMetadata()->emplace("x-veltrin-app", appHeader());
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_INITIAL_METADATA))
            observeCall(toMap(*methods->GetRecvInitialMetadata()));
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_STATUS)) {
            MetadataMap trailers = toMap(*methods->GetRecvTrailingMetadata());
            const grpc::Status &status = *methods->GetRecvStatus();
            trailers.insert("grpc-status", QByteArray::number(int(status.error_code())));
            trailers.insert("grpc-message", percentEncoded(status.error_message()));
            observeCall(trailers);
        }
        methods->Proceed();
    }

private:
    static const std::string &appHeader()
    {
        static const std::string header = AppIdentity::current().appHeader().toStdString();
        return header;
    }
};

// Decides per call, as the call is created: no updater, no interception.
class UpdateInterceptorFactory final : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    grpc::experimental::Interceptor *CreateClientInterceptor(grpc::experimental::ClientRpcInfo *) override
    {
        return updateSignalSink() ? new UpdateInterceptor : nullptr;
    }
};

grpc::ChannelArguments channelArguments(const ChannelTarget &target)
{
    grpc::ChannelArguments args;
    const std::string serverName = target.serverName.toStdString();
    args.SetSslTargetNameOverride(serverName);
    args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, serverName);
    args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, connectTimeoutMs);
    args.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, idleTimeoutMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, keepAlivePingMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, keepAliveAnswerMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    // Without this, pings stop after two without data and a quiet watch stream dies unnoticed.
    args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    args.SetMaxReceiveMessageSize(maxReceiveBytes);
    // The console neither compresses requests nor offers to accept compressed replies.
    args.SetInt(GRPC_COMPRESSION_CHANNEL_ENABLED_ALGORITHMS_BITSET, 1 << GRPC_COMPRESS_NONE);
    args.SetUserAgentPrefix(AppIdentity::current().userAgent().toStdString());
    // A fresh channel must mean a fresh connection, not one shared through the global pool.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return args;
}

// gRPC's tracers write what calls carry (messages in clear, metadata with the bearer
// token), and which of them do is no stable list: turned on through GRPC_TRACE they
// would put passwords, codes and tokens in the log, so all of them stay off.
void silenceSecretTracers()
{
    grpc_tracer_set_enabled("all", 0);
}

} // namespace

UpdateChannel::UpdateChannel(std::shared_ptr<grpc::ChannelCredentials> credentials,
                             grpc::ChannelArguments arguments, ChannelTarget target, Clock clock)
    : m_credentials(std::move(credentials)), m_arguments(std::move(arguments)), m_target(std::move(target)),
      m_clock(std::move(clock)), m_current(makeChannel())
{
}

std::shared_ptr<grpc::Channel> UpdateChannel::makeChannel() const
{
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> interceptors;
    interceptors.push_back(std::make_unique<UpdateInterceptorFactory>());
    interceptors.push_back(unreadableAnswerCheck());
    return grpc::experimental::CreateCustomChannelWithInterceptors(
        m_target.address.toStdString(), m_credentials, m_arguments, std::move(interceptors));
}

std::shared_ptr<grpc::Channel> UpdateChannel::forNewCall()
{
    if (!m_current)
        return nullptr;
    const auto now = m_clock();
    // The age counts from the first call, since a channel connects only then.
    if (!m_firstCall) {
        m_firstCall = now;
    } else if (now - *m_firstCall >= maxConnectionAge) {
        m_current = makeChannel();
        m_firstCall = now;
    }
    return m_current;
}

void UpdateChannel::shutDown()
{
    m_current.reset();
}

std::unique_ptr<UpdateChannel> createChannel(const QByteArray &caCertificates, ChannelTarget target,
                                             UpdateChannel::Clock clock)
{
    // gRPC tears its internals down when its last object goes and starts them
    // again with the next. A session ends by destroying its channel just before
    // the next session makes one, which races that teardown: keep gRPC up for
    // the whole process instead.
    static const bool grpcKeptUp = (useGrpcAsADesktopClient(), grpc_init(), silenceSecretTracers(), true);
    Q_UNUSED(grpcKeptUp);
    // An empty root list would make gRPC fall back to the system's trust store.
    if (!holdsPemCertificates(caCertificates))
        throw ApiError(
            2, QStringLiteral("The certificate authority of the identity service is missing or unreadable."));
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = caCertificates.toStdString();
    return std::make_unique<UpdateChannel>(grpc::SslCredentials(tls), channelArguments(target),
                                           std::move(target), std::move(clock));
}

} // namespace quorvel::api
