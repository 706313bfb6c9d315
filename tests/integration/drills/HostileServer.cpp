/*
 * Provides two servers that fail at different layers. HostileServer lets gRPC do the framing and
 * sends prepared raw bytes as messages, so what is wrong lies in the message content or its size.
 * RawReplyServer writes HTTP/2 frames by hand, which allows replies with no gRPC status at all.
 * The first runs on gRPC's own threads with one self-deleting reactor per call; the second is
 * driven by the Qt event loop of its thread, and answers only while that loop turns.
 */
#include "HostileServer.h"

#include "RecordingServer.h"
#include "veltrin/identity/v1/identity.pb.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QtEndian>

#include <deque>

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

namespace quorvel::test {

namespace v1 = veltrin::identity::v1;

namespace {

grpc::ByteBuffer bufferOf(std::string bytes)
{
    grpc::Slice slice(std::move(bytes));
    return grpc::ByteBuffer(&slice, 1);
}

std::string eventBytes(qint64 seq)
{
    v1::IdentityEvent event;
    event.set_kind(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED);
    event.set_seq(seq);
    event.set_username("member");
    return event.SerializeAsString();
}

// What each procedure answers: messages in turn, then OK.
std::deque<std::string> answersFor(const std::string &method)
{
    // The method arrives as a full path with the service in front, so only its ending is compared.
    if (method.ends_with("/WhoAmI"))
        return {std::string("\x0a\xff\xff\xff\xff\x0f\x01", 7)}; // a field longer than the message
    // 100 × 1024 × 1024 is 104857600 bytes.
    if (method.ends_with("/GetPerson"))
        return {std::string(100 * 1024 * 1024, '\x01')};
    if (method.ends_with("/Watch")) {
        // Halved before gRPC frames it, so the transport delivers a complete message and the
        // failure appears only when the client parses it.
        const std::string third = eventBytes(3);
        return {eventBytes(1), eventBytes(2), third.substr(0, third.size() / 2)};
    }
    // Zero bytes are a valid protobuf message with all fields at their defaults, so other
    // procedures appear to succeed.
    return {std::string()};
}

} // namespace

// A generic service handles any method name and exchanges byte buffers, which is what allows
// answers that no generated message type could produce.
class HostileServer::Procedures final : public grpc::CallbackGenericService {
public:
    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override
    {
        return new Call(answersFor(context->method()));
    }

private:
    // One call from start to end: read the request, write the queued answers one after another,
    // finish, delete itself. Each path calls Finish once and starts nothing afterwards, as gRPC
    // requires.
    class Call final : public grpc::ServerGenericBidiReactor {
    public:
        explicit Call(std::deque<std::string> answers) : m_answers(std::move(answers))
        {
            // The buffer is a member because gRPC fills it after this returns, up to OnReadDone.
            StartRead(&m_request);
        }

        void OnReadDone(bool ok) override
        {
            if (!ok) {
                Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
                return;
            }
            writeNext();
        }
        void OnWriteDone(bool ok) override
        {
            // A failed write means the call is broken, but it still has to be finished for OnDone
            // to come.
            if (!ok) {
                Finish(grpc::Status::CANCELLED);
                return;
            }
            writeNext();
        }
        // The last callback gRPC makes on a reactor, so nothing can touch the object after this.
        void OnDone() override { delete this; }

    private:
        // gRPC allows one write in flight, so each completed write starts the next. For Watch this
        // runs four times: three messages, then the empty queue ends the call with OK.
        void writeNext()
        {
            if (m_answers.empty()) {
                Finish(grpc::Status::OK);
                return;
            }
            // Kept in a member since the buffer must stay valid until OnWriteDone.
            m_response = bufferOf(std::move(m_answers.front()));
            m_answers.pop_front();
            StartWrite(&m_response);
        }

        std::deque<std::string> m_answers;
        grpc::ByteBuffer m_request;
        grpc::ByteBuffer m_response;
    };
};

HostileServer::HostileServer(const TestPki &pki) : m_procedures(std::make_unique<Procedures>())
{
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({pki.serverKeyPem().toStdString(), pki.serverCertPem().toStdString()});
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose a free one; the chosen number is in m_port once the server has
    // started.
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &m_port);
    // Removes the limit on sending, so that it is the receiver that refuses the oversized message.
    builder.SetMaxSendMessageSize(-1);
    // The builder takes a plain pointer without owning it, so m_procedures must live longer than
    // the server.
    builder.RegisterCallbackGenericService(m_procedures.get());
    m_server = builder.BuildAndStart();
    if (!m_server || m_port == 0)
        throw std::runtime_error("the hostile server did not start");
}

HostileServer::~HostileServer()
{
    // Calls still running after two seconds are cancelled, so a stuck client cannot hold up the
    // teardown for good.
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    m_server->Wait();
}

QString HostileServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

namespace {

enum FrameType : quint8 { data = 0, headers = 1, settings = 4, ping = 6 };
// endStream and ack share the value 1; the frame type decides which is meant: ack for settings and
// ping, endStream for data.
enum Flag : quint8 { endStream = 1, ack = 1, endHeaders = 4 };

// Builds the nine-byte HTTP/2 frame header: a 24-bit length, type, flags, and a stream number
// whose top bit is reserved and cleared. A payload of 13 bytes gives the length bytes 0, 0, 13.
QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray &payload)
{
    QByteArray out(9, '\0');
    out[0] = char((payload.size() >> 16) & 0xff);
    out[1] = char((payload.size() >> 8) & 0xff);
    out[2] = char(payload.size() & 0xff);
    out[3] = char(type);
    out[4] = char(flags);
    qToBigEndian<quint32>(stream & 0x7fffffff, out.data() + 5);
    return out + payload;
}

// ":status: 200" from the static table, then content-type (static name 31)
// as a literal without indexing.
QByteArray replyHeaders()
{
    QByteArray block("\x88", 1);
    // The index 31 does not fit the four-bit prefix, so the prefix is filled with 15 and the next
    // byte carries the remaining 16.
    block += QByteArray("\x0f\x10", 2);
    const QByteArray type("application/grpc");
    // The length, 16, fits in seven bits; the clear top bit says that the text is not Huffman
    // coded.
    block += char(type.size());
    block += type;
    return block;
}

} // namespace

RawReplyServer::RawReplyServer(const TestPki &pki, Reply reply) : m_reply(reply)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pki.serverCertPem()));
    tls.setPrivateKey(QSslKey(pki.serverKeyPem(), QSsl::Ec));
    // QSslKey has to be told the algorithm and is null when it does not match, so RSA is tried
    // after EC.
    if (tls.privateKey().isNull())
        tls.setPrivateKey(QSslKey(pki.serverKeyPem(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // gRPC clients expect HTTP/2 to be agreed during the TLS handshake.
    tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2});
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
            socket->setParent(this);
            // Handed over once its handshake is done.
            socket->write(frame(settings, 0, 0, {}));
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        }
    });
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the raw reply server did not start");
}

QString RawReplyServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

void RawReplyServer::read(QSslSocket *socket)
{
    static const QByteArray preface("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    // TLS data arrives in arbitrary pieces, so each socket keeps its unfinished rest here until
    // the next read.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.startsWith(preface))
        buffer.remove(0, preface.size());
    while (buffer.size() >= 9) {
        const quint32 length = (quint8(buffer[0]) << 16) | (quint8(buffer[1]) << 8) | quint8(buffer[2]);
        // A frame with 20 bytes of payload is handled only when all 29 bytes are present.
        if (quint32(buffer.size()) < 9 + length)
            return;
        const quint8 type = quint8(buffer[3]);
        const quint8 flags = quint8(buffer[4]);
        const quint32 stream = qFromBigEndian<quint32>(buffer.constData() + 5) & 0x7fffffff;
        const QByteArray payload = buffer.mid(9, length);
        buffer.remove(0, 9 + length);
        // Acknowledgements are not answered, or the two sides would acknowledge each other
        // endlessly.
        if (type == settings && !(flags & ack)) {
            socket->write(frame(settings, ack, 0, {}));
        } else if (type == ping && !(flags & ack)) {
            socket->write(frame(ping, ack, 0, payload));
        } else if (type == headers) {
            // Answers as soon as the request's headers arrive, without waiting for its message.
            // The stream is left open here because a data frame follows.
            socket->write(frame(headers, endHeaders, stream, replyHeaders()));
            // A gRPC message starts with a compression byte and a four-byte length, so five zero
            // bytes are a complete empty message. Ending the stream on the data frame leaves no
            // place for the trailers that would carry the status.
            if (m_reply == Reply::withoutStatus) {
                // One empty message, then the end of the stream with no trailers at all.
                socket->write(frame(data, endStream, stream, QByteArray(5, '\0')));
            } else {
                // A message announced as 64 bytes of which 8 arrive.
                QByteArray cut("\0\0\0\0\x40", 5);
                cut += QByteArray(8, '\x08');
                socket->write(frame(data, endStream, stream, cut));
            }
        }
    }
}

} // namespace quorvel::test
