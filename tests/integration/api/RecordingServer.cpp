/*
 * Runs a TLS gRPC server on loopback that notes the calls it receives and answers them as the test
 * has scripted. Services handles two typed services and AnyProcedure takes the other procedures,
 * but both go through the same record() and, watches aside, the same answer(). A call is recorded
 * before it is answered, so a client that holds a scripted answer will find its call in calls().
 * Tests change the script while handlers run on gRPC's threads, so the state they share sits in
 * Services behind one mutex.
 */
#include "RecordingServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>
#include <thread>

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include "veltrin/identity/v1/identity.grpc.pb.h"

// gRPC keeps the peer's grpc-accept-encoding out of the application's metadata; this
// exported test hook of its core library reads it (a bit per algorithm, identity is bit 0).
uint32_t grpc_call_test_only_get_encodings_accepted_by_peer(grpc_call *call);

namespace quorvel::test {

namespace v1 = veltrin::identity::v1;

// Blocks for up to 30 seconds while the script fills the folder, and throws if it cannot start,
// runs too long or fails, so a constructed object has its script's successful run behind it.
TestPki::TestPki(const QString &serverName)
{
    QProcess script;
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(QUORVEL_SOURCE_DIR "/tools/make-dev-certs.sh"), m_dir.path(), serverName});
    if (!script.waitForFinished(30000) || script.exitCode() != 0)
        throw std::runtime_error("make-dev-certs.sh failed");
}

QByteArray TestPki::read(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing " + name.toStdString());
    return file.readAll();
}

QByteArray TestPki::caPem() const
{
    return read(QStringLiteral("ca.crt"));
}
QByteArray TestPki::serverCertPem() const
{
    return read(QStringLiteral("server.crt"));
}
QByteArray TestPki::serverKeyPem() const
{
    return read(QStringLiteral("server.key"));
}
QString TestPki::caPath() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

// One object implements both services, so their handlers share a single call list, script and
// lock.
class RecordingServer::Services final : public v1::SystemService::Service, public v1::WatchService::Service {
public:
    grpc::Status GetSystemStatus(grpc::ServerContext *context, const v1::GetSystemStatusRequest *,
                                 v1::SystemStatus *response) override
    {
        record("/veltrin.identity.v1.SystemService/GetSystemStatus", *context);
        response->set_version("recording");
        return answer(*context);
    }

    // Sends the scripted number of events, then either ends with the scripted status or stays open
    // for pushed ones. After setWatch(3, true) a client gets seq 1, 2 and 3, and one
    // pushWatchEvent() raises the target to 4 and sends seq 4.
    grpc::Status Watch(grpc::ServerContext *context, const v1::WatchRequest *,
                       grpc::ServerWriter<v1::IdentityEvent> *writer) override
    {
        record("/veltrin.identity.v1.WatchService/Watch", *context);
        std::unique_lock lock(m_mutex);
        ++m_openWatches;
        std::int64_t sent = 0;
        // Expects the lock to be held and returns with it held. It is released around Write, which
        // may block on a slow client while setters and other handlers need the mutex. False means
        // the stream can take no more.
        const auto send = [&](std::int64_t upTo) {
            while (sent < upTo) {
                v1::IdentityEvent event;
                event.set_seq(++sent);
                event.set_kind(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED);
                lock.unlock();
                const bool ok = writer->Write(event);
                lock.lock();
                if (!ok)
                    return false;
            }
            return true;
        };
        bool ok = send(m_watchCount);
        while (ok && m_watchStaysOpen && !context->IsCancelled()) {
            // A cancelled call does not notify m_changed, so the short timeout is what gets
            // IsCancelled() checked again. Waking without news is harmless, because send() writes
            // nothing when the target is already reached.
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
            ok = send(m_watchCount + m_pushed);
        }
        --m_openWatches;
        if (context->IsCancelled()) {
            ++m_cancelledWatches;
            return grpc::Status::CANCELLED;
        }
        // Read only at the end, so a reply set while the watch is open still decides its status.
        // The script's headers and delay play no part here.
        const ScriptedReply reply = m_reply;
        lock.unlock();
        for (const auto &[key, value] : reply.trailers)
            context->AddTrailingMetadata(key, value);
        return grpc::Status(grpc::StatusCode(reply.code), reply.message);
    }

    // Gathers everything before taking the lock, which then covers just the append. Keys and
    // values are copied by length because gRPC's string references need not end in a null byte.
    void record(const QByteArray &method, grpc::ServerContextBase &context, const QByteArray &request = {})
    {
        RecordedCall call{method, {}, QByteArray::fromStdString(context.peer()), {}, request};
        call.acceptedEncodings = grpc_call_test_only_get_encodings_accepted_by_peer(context.c_call());
        const auto authority = context.ExperimentalGetAuthority();
        call.authority = QByteArray(authority.data(), qsizetype(authority.size()));
        for (const auto &[key, value] : context.client_metadata())
            call.metadata.insert(QByteArray(key.data(), qsizetype(key.size())),
                                 QByteArray(value.data(), qsizetype(value.size())));
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }

    grpc::Status answer(grpc::ServerContextBase &context)
    {
        std::unique_lock lock(m_mutex);
        // Works on a copy so that the lock is not held during the delay; a setReply() made
        // meanwhile affects later answers, not this one.
        const ScriptedReply reply = m_reply;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        for (const auto &[key, value] : reply.headers)
            context.AddInitialMetadata(key, value);
        for (const auto &[key, value] : reply.trailers)
            context.AddTrailingMetadata(key, value);
        return grpc::Status(grpc::StatusCode(reply.code), reply.message);
    }

    // Guards the fields below; the outer class's setters and getters lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<RecordedCall> m_calls;
    ScriptedReply m_reply;
    int m_watchCount = 0;
    bool m_watchStaysOpen = false;
    // Only ever grows, so a watch that stays open also receives pushes made before it began.
    std::int64_t m_pushed = 0;
    int m_openWatches = 0;
    int m_cancelledWatches = 0;
};

// Every procedure without a handler of its own: reads the one request,
// records it and answers with an empty message.
class RecordingServer::AnyProcedure final : public grpc::CallbackGenericService {
public:
    explicit AnyProcedure(Services &services) : m_services(services) {}

    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override
    {
        // No one else owns the reactor: it deletes itself in OnDone(), after gRPC's last use of
        // it.
        return new Call(m_services, *context);
    }

private:
    class Call final : public grpc::ServerGenericBidiReactor {
    public:
        Call(Services &services, grpc::GenericCallbackServerContext &context)
            : m_services(services), m_context(context)
        {
            StartRead(&m_request);
        }

        void OnReadDone(bool ok) override
        {
            // The client closed its side without sending a message; such a call is not recorded.
            if (!ok) {
                Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
                return;
            }
            std::vector<grpc::Slice> slices;
            QByteArray bytes;
            if (m_request.Dump(&slices).ok()) {
                // A message may arrive in several slices, which are joined in order.
                for (const auto &slice : slices)
                    bytes.append(reinterpret_cast<const char *>(slice.begin()), qsizetype(slice.size()));
            }
            m_services.record(QByteArray::fromStdString(m_context.method()), m_context, bytes);
            const grpc::Status status = m_services.answer(m_context);
            if (!status.ok()) {
                Finish(status);
                return;
            }
            // Zero bytes are a valid protobuf message with every field at its default, so this
            // parses as any response type without required fields. The buffer is a member because
            // it must outlive the write.
            grpc::Slice empty("");
            m_response = grpc::ByteBuffer(&empty, 1);
            StartWriteAndFinish(&m_response, grpc::WriteOptions(), status);
        }

        void OnDone() override { delete this; }

    private:
        Services &m_services;
        grpc::GenericCallbackServerContext &m_context;
        grpc::ByteBuffer m_request;
        grpc::ByteBuffer m_response;
    };

    Services &m_services;
};

// AnyProcedure keeps a reference to the Services object, which therefore has to exist first and
// live at least as long.
RecordingServer::RecordingServer(const TestPki &pki)
    : m_services(std::make_unique<Services>()), m_anyProcedure(std::make_unique<AnyProcedure>(*m_services))
{
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({pki.serverKeyPem().toStdString(), pki.serverCertPem().toStdString()});
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free one, so servers can run side by side; the number chosen
    // is stored in m_port during BuildAndStart().
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &m_port);
    // Both bases derive from grpc::Service, so without the casts the conversion would be
    // ambiguous.
    builder.RegisterService(static_cast<v1::SystemService::Service *>(m_services.get()));
    builder.RegisterService(static_cast<v1::WatchService::Service *>(m_services.get()));
    builder.RegisterCallbackGenericService(m_anyProcedure.get());
    m_server = builder.BuildAndStart();
    if (!m_server || m_port == 0)
        throw std::runtime_error("the recording server did not start");
}

RecordingServer::~RecordingServer()
{
    // Calls still open after two seconds are cancelled, which also ends waiting watches. Wait()
    // then holds the members alive until the server has shut down.
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    m_server->Wait();
}

QString RecordingServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void RecordingServer::setReply(ScriptedReply reply)
{
    std::lock_guard lock(m_services->m_mutex);
    m_services->m_reply = std::move(reply);
}

// Open watches see the new values too: a larger count sends the difference, and stayOpen false
// ends them at their next wake-up.
void RecordingServer::setWatch(int count, bool stayOpen)
{
    std::lock_guard lock(m_services->m_mutex);
    m_services->m_watchCount = count;
    m_services->m_watchStaysOpen = stayOpen;
}

void RecordingServer::pushWatchEvent()
{
    {
        std::lock_guard lock(m_services->m_mutex);
        ++m_services->m_pushed;
    }
    // Cuts the wait of every open watch short, so the event need not wait for the timeout.
    m_services->m_changed.notify_all();
}

// Returns a copy, so the caller can go through it while further calls are recorded.
QList<RecordedCall> RecordingServer::calls() const
{
    std::lock_guard lock(m_services->m_mutex);
    return m_services->m_calls;
}

int RecordingServer::cancelledWatches() const
{
    std::lock_guard lock(m_services->m_mutex);
    return m_services->m_cancelledWatches;
}

int RecordingServer::openWatches() const
{
    std::lock_guard lock(m_services->m_mutex);
    return m_services->m_openWatches;
}

} // namespace quorvel::test
