// A plain grpc++ client of the development identity server for its tests:
// real TLS with the build's CA, one bearer token, blocking calls.
#pragma once

#include "DevServerFixture.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QProcess>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace v1 = veltrin::identity::v1;

using Metadata = std::multimap<std::string, std::string>;

// Makes owning copies because string_ref only points into buffers that belong to the
// ClientContext, and call() destroys its context before the caller sees the Reply. The views are
// not null-terminated, so each string is built from pointer and length. A multimap on both sides
// keeps repeated keys.
inline Metadata copyMetadata(const std::multimap<grpc::string_ref, grpc::string_ref> &map)
{
    Metadata out;
    for (const auto &[key, value] : map)
        out.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    return out;
}

// Everything one unary call brought back. The message starts default-constructed and is handed
// over whatever the status, so check ok() before relying on its fields.
template <class Message> struct Reply {
    grpc::Status status;
    Message message;
    Metadata headers;
    Metadata trailers;

    bool ok() const { return status.ok(); }
    // The gRPC status number as a plain int, which the tests compare with literals: 3 is
    // INVALID_ARGUMENT, 7 PERMISSION_DENIED and 9 FAILED_PRECONDITION.
    int code() const { return static_cast<int>(status.error_code()); }
    QString text() const { return QString::fromStdString(status.error_message()); }
};

// One caller's view of the server. All stubs share one channel, and the state that matters between
// calls is the token: login() stores it, prepare() attaches it to whatever is sent next. Use a
// separate client for each identity, since a second login replaces the first token.
class IdentityClient {
public:
    explicit IdentityClient(const quorvel::test::DevServer &server)
        : IdentityClient(server.address(), server.caPem(), server.serverName())
    {
    }

    IdentityClient(const QString &address, const QByteArray &caPem, const QString &serverName)
    {
        grpc::SslCredentialsOptions tls;
        // Setting the roots here replaces gRPC's default ones, so the handshake succeeds only with
        // a certificate that chains to this CA.
        tls.pem_root_certs = caPem.toStdString();
        grpc::ChannelArguments args;
        // The certificate is checked against this name instead of the host in the address, so the
        // address need not appear in the certificate.
        args.SetSslTargetNameOverride(serverName.toStdString());
        args.SetUserAgentPrefix("Quorvel 1.0.0 test");
        channel_ = grpc::CreateCustomChannel(address.toStdString(), grpc::SslCredentials(tls), args);
        auth = v1::AuthService::NewStub(channel_);
        people = v1::PeopleService::NewStub(channel_);
        sessions = v1::SessionService::NewStub(channel_);
        grants = v1::GrantService::NewStub(channel_);
        approvals = v1::ApprovalService::NewStub(channel_);
        audit = v1::AuditService::NewStub(channel_);
        system = v1::SystemService::NewStub(channel_);
        watch = v1::WatchService::NewStub(channel_);
    }

    // The token (when set) as bearer, the console's app header when one is
    // given, and a deadline.
    void prepare(grpc::ClientContext &context,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const
    {
        // gRPC deadlines are points in time, not durations. The clock starts here, so for a stream
        // the limit covers its whole life rather than each read.
        context.set_deadline(std::chrono::system_clock::now() + deadline);
        // With no token the header is left out altogether, so calls made before login() go out
        // without credentials. An empty appHeader is treated the same way.
        if (!token.empty())
            context.AddMetadata("authorization", "Bearer " + token);
        if (!appHeader.empty())
            context.AddMetadata("x-veltrin-app", appHeader);
    }

    // Any unary procedure of any stub, with the token (when set) as bearer.
    template <class Stub, class Request, class Response>
    Reply<Response> call(const std::unique_ptr<Stub> &stub,
                         grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Response *),
                         const Request &request) const
    {
        // A ClientContext serves exactly one call, so each call builds its own.
        grpc::ClientContext context;
        // Here deadline is the public member, not prepare()'s default; a test that changes it
        // affects the calls that follow.
        prepare(context, deadline);
        Reply<Response> reply;
        // The pointer to the stub method fixes Request and Response at compile time. The call
        // blocks until the final status is in, which is what makes the trailing metadata readable
        // below.
        reply.status = ((*stub).*method)(&context, request, &reply.message);
        reply.headers = copyMetadata(context.GetServerInitialMetadata());
        reply.trailers = copyMetadata(context.GetServerTrailingMetadata());
        return reply;
    }

    Reply<v1::LoginResponse> login(const QString &user, const QString &password, const QString &code = {})
    {
        v1::LoginRequest request;
        request.set_username(user.toStdString());
        request.set_password(password.toStdString());
        request.set_totp(code.toStdString());
        // The call passes through prepare() like any other, so a token from an earlier login is
        // still sent along. It is replaced only on success; a failed login leaves the client with
        // the identity it had.
        auto reply = call(auth, &v1::AuthService::Stub::Login, request);
        if (reply.ok())
            token = reply.message.token();
        return reply;
    }

    // Signs in with the credentials the admin tool reveals and a code from oathtool.
    Reply<v1::LoginResponse> signIn(const quorvel::test::DevServer &server, const QString &user);

    Reply<v1::GetPersonResponse> getPerson(const QString &user) const
    {
        v1::GetPersonRequest request;
        request.set_username(user.toStdString());
        return call(people, &v1::PeopleService::Stub::GetPerson, request);
    }

    Reply<v1::WhoAmIResponse> whoAmI() const
    {
        return call(auth, &v1::AuthService::Stub::WhoAmI, v1::WhoAmIRequest());
    }

    // Filled by login(), or set directly to act with some other token.
    std::string token;
    std::string appHeader; // "x-veltrin-app", e.g. "quorvel/1.0.0+10"; none when empty
    std::chrono::milliseconds deadline = std::chrono::seconds(10);
    std::unique_ptr<v1::AuthService::Stub> auth;
    std::unique_ptr<v1::PeopleService::Stub> people;
    std::unique_ptr<v1::SessionService::Stub> sessions;
    std::unique_ptr<v1::GrantService::Stub> grants;
    std::unique_ptr<v1::ApprovalService::Stub> approvals;
    std::unique_ptr<v1::AuditService::Stub> audit;
    std::unique_ptr<v1::SystemService::Stub> system;
    std::unique_ptr<v1::WatchService::Stub> watch;

private:
    std::shared_ptr<grpc::Channel> channel_;
};

// The current code of a base32 secret, by an independent implementation.
inline QString oathCode(const QString &base32Secret, int stepsAhead = 0)
{
    QProcess tool;
    // With a window of N, oathtool prints N + 1 codes, the current one first. For stepsAhead 1
    // that is two lines, and index 1 is the code of the next time step; for 0 it is a single line.
    tool.start("oathtool", {"--totp", "--base32", "--window", QString::number(stepsAhead), base32Secret});
    tool.waitForFinished(10000);
    const QStringList codes = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // value() gives an empty string when the index does not exist, so a tool that cannot be
    // started yields no code instead of an out-of-range access.
    return codes.value(stepsAhead);
}

// The secret the admin tool reveals, "" when none is enrolled.
inline QString totpSecretOf(const quorvel::test::DevServer &server, const QString &user)
{
    // The prefix "totp-secret: " is 13 characters long, hence mid(13). The first matching line
    // wins.
    for (const QString &line : server.admin({"credentials", user}).split('\n'))
        if (line.startsWith("totp-secret: ") && line != "totp-secret: (none)")
            return line.mid(13);
    return {};
}

// Defined after the class because it needs the two helpers above. Someone without a secret logs in
// with an empty code; otherwise the code is worked out afresh for this login, as it is valid only
// briefly.
inline Reply<v1::LoginResponse> IdentityClient::signIn(const quorvel::test::DevServer &server,
                                                       const QString &user)
{
    const QString secret = totpSecretOf(server, user);
    return login(user, server.password(user), secret.isEmpty() ? QString() : oathCode(secret));
}

// One watch stream, read message by message; blocking reads end at the
// stream's deadline.
class WatchReader {
public:
    WatchReader(const IdentityClient &client, std::int64_t afterSeq,
                std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        // The deadline given here limits the whole stream and is independent of the client's own
        // deadline member.
        client.prepare(context_, deadline);
        v1::WatchRequest request;
        request.set_after_seq(afterSeq);
        reader_ = client.watch->Watch(&context_, request);
    }
    ~WatchReader()
    {
        // A stream that next() already saw end has been finished, and Finish() may be called only
        // once. Otherwise the order matters: cancelling makes the pending reads return, the loop
        // drains what had already arrived, and only then may Finish() collect the status.
        if (!ended_) {
            context_.TryCancel();
            while (reader_->Read(&scratch_)) {
            }
            reader_->Finish();
        }
    }

    // The next message, heartbeats included; none once the stream ended.
    std::optional<v1::IdentityEvent> next()
    {
        v1::IdentityEvent event;
        // ended_ is tested first, so there is no Read() after Finish(). A false Read() means the
        // stream is over for whatever reason; the reason is in the status that end() stores.
        if (ended_ || !reader_->Read(&event)) {
            end();
            return std::nullopt;
        }
        return event;
    }
    // The next message that is not a heartbeat, counting those skipped.
    std::optional<v1::IdentityEvent> nextSkippingHeartbeats()
    {
        for (auto event = next(); event; event = next()) {
            if (event->kind() != v1::IDENTITY_EVENT_KIND_HEARTBEAT)
                return event;
            // The count adds up over all calls on this reader and is not reset.
            ++heartbeats;
        }
        return std::nullopt;
    }
    // Reads to the end; the stream's status.
    grpc::Status finish()
    {
        // The last next() runs end(), which sets status_, so a second finish() returns the same
        // status. Unless cancel() was called, this blocks until the server closes the stream or
        // the deadline passes.
        while (next()) {
        }
        return status_;
    }
    // Only asks for cancellation and does not mark the stream as ended; a following finish() still
    // drains it and reports the status.
    void cancel() { context_.TryCancel(); }
    // Call this after next() has returned at least once: gRPC makes the initial metadata available
    // only when it has been received.
    Metadata headers() const { return copyMetadata(context_.GetServerInitialMetadata()); }

    int heartbeats = 0;

private:
    void end()
    {
        if (!ended_) {
            ended_ = true;
            status_ = reader_->Finish();
        }
    }

    // Declared before reader_ so that it is destroyed after it; the reader uses the context
    // throughout its life.
    grpc::ClientContext context_;
    std::unique_ptr<grpc::ClientReader<v1::IdentityEvent>> reader_;
    // Takes the messages the destructor drains; its content is not looked at.
    v1::IdentityEvent scratch_;
    bool ended_ = false;
    // Reads as OK until end() has run, so it means something only once ended_ is true.
    grpc::Status status_;
};
