// Servers that answer the console wrongly on purpose.
//
// HostileServer is a TLS gRPC server whose every procedure misbehaves in a
// chosen way: WhoAmI answers bytes that are no protobuf message, GetPerson a
// message of 100 MiB, Watch two events and then one whose bytes are cut off.
// RawReplyServer speaks just enough HTTP/2 over TLS to answer every call with
// an empty message and no gRPC status, or with a message cut off in the middle.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>

#include <memory>

#include <grpcpp/server.h>

namespace quorvel::test {

class TestPki;

class HostileServer {
public:
    explicit HostileServer(const TestPki &pki);
    ~HostileServer();

    QString address() const;

    class Procedures;

private:
    std::unique_ptr<Procedures> m_procedures;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

class RawReplyServer final : public QObject {
    Q_OBJECT
public:
    enum class Reply {
        withoutStatus, // a whole message, then the end of the stream without trailers
        cutOff,        // half a message, then the end of the stream
    };
    RawReplyServer(const TestPki &pki, Reply reply);

    QString address() const;

private:
    void read(QSslSocket *socket);

    Reply m_reply;
    QSslServer m_server;
    QHash<QSslSocket *, QByteArray> m_buffers;
};

} // namespace quorvel::test
