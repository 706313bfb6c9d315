#pragma once

// A TLS gRPC server on a free loopback port that records what each call
// carried (metadata, authority, request bytes) and answers as a test scripts
// it, so tests can see what the client puts on the wire and how it reads
// replies. SystemService.GetSystemStatus answers with a status whose version is
// "recording", WatchService.Watch with numbered events; every other procedure
// answers with an empty message.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <grpcpp/server.h>

#include "api/ServerSignals.h"

namespace quorvel::test {

// A CA with a server certificate for `serverName`, made by the project's
// certificate script in a temporary folder.
class TestPki {
public:
    explicit TestPki(const QString &serverName = QStringLiteral("identity.quorvel.test"));
    QByteArray caPem() const;
    QByteArray serverCertPem() const;
    QByteArray serverKeyPem() const;
    QString caPath() const;

private:
    QByteArray read(const QString &name) const;
    QTemporaryDir m_dir;
};

struct RecordedCall {
    QByteArray method;
    QByteArray authority;
    QByteArray peer; // the client's address and port: one per connection
    api::MetadataMap metadata;
    QByteArray request;             // as received, for procedures without their own handler
    unsigned acceptedEncodings = 0; // the client's grpc-accept-encoding, a bit per algorithm
};

// How unary calls answer, and how Watch ends after its events.
struct ScriptedReply {
    std::multimap<std::string, std::string> headers{};
    std::multimap<std::string, std::string> trailers{};
    int code = 0;
    std::string message{};
    int delayMs = 0;
};

class RecordingServer {
public:
    explicit RecordingServer(const TestPki &pki);
    ~RecordingServer();

    QString address() const;
    int port() const { return m_port; }

    void setReply(ScriptedReply reply);
    // Watch sends `count` events (seq 1..count), then ends with the reply's
    // status, or stays open until the client cancels when `stayOpen`.
    void setWatch(int count, bool stayOpen);
    // Sends one more event on every open watch stream.
    void pushWatchEvent();

    QList<RecordedCall> calls() const;
    int cancelledWatches() const;
    int openWatches() const;

    class Services;
    class AnyProcedure;

private:
    std::unique_ptr<Services> m_services;
    std::unique_ptr<AnyProcedure> m_anyProcedure;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

} // namespace quorvel::test
