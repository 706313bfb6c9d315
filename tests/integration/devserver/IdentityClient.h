// A plain grpc++ client of the development identity server for its tests:
// real TLS with the build's CA, one bearer token, blocking calls.
#pragma once

#include "DevServerFixture.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QProcess>

#include <chrono>
#include <memory>
#include <string>

namespace v1 = veltrin::identity::v1;

template <class Message> struct Reply {
    grpc::Status status;
    Message message;

    bool ok() const { return status.ok(); }
    int code() const { return static_cast<int>(status.error_code()); }
    QString text() const { return QString::fromStdString(status.error_message()); }
};

class IdentityClient {
public:
    explicit IdentityClient(const quorvel::test::DevServer &server)
        : IdentityClient(server.address(), server.caPem(), server.serverName())
    {
    }

    IdentityClient(const QString &address, const QByteArray &caPem, const QString &serverName)
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = caPem.toStdString();
        grpc::ChannelArguments args;
        args.SetSslTargetNameOverride(serverName.toStdString());
        args.SetUserAgentPrefix("Quorvel 1.0.0 test");
        channel_ = grpc::CreateCustomChannel(address.toStdString(), grpc::SslCredentials(tls), args);
        auth = v1::AuthService::NewStub(channel_);
        people = v1::PeopleService::NewStub(channel_);
        sessions = v1::SessionService::NewStub(channel_);
    }

    // Any unary procedure of any stub, with the token (when set) as bearer.
    template <class Stub, class Request, class Response>
    Reply<Response> call(const std::unique_ptr<Stub> &stub,
                         grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Response *),
                         const Request &request) const
    {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        if (!token.empty())
            context.AddMetadata("authorization", "Bearer " + token);
        Reply<Response> reply;
        reply.status = ((*stub).*method)(&context, request, &reply.message);
        return reply;
    }

    Reply<v1::LoginResponse> login(const QString &user, const QString &password, const QString &code = {})
    {
        v1::LoginRequest request;
        request.set_username(user.toStdString());
        request.set_password(password.toStdString());
        request.set_totp(code.toStdString());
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

    std::string token;
    std::unique_ptr<v1::AuthService::Stub> auth;
    std::unique_ptr<v1::PeopleService::Stub> people;
    std::unique_ptr<v1::SessionService::Stub> sessions;

private:
    std::shared_ptr<grpc::Channel> channel_;
};

// The current code of a base32 secret, by an independent implementation.
inline QString oathCode(const QString &base32Secret, int stepsAhead = 0)
{
    QProcess tool;
    tool.start("oathtool", {"--totp", "--base32", "--window", QString::number(stepsAhead), base32Secret});
    tool.waitForFinished(10000);
    const QStringList codes = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return codes.value(stepsAhead);
}

// The secret the admin tool reveals, "" when none is enrolled.
inline QString totpSecretOf(const quorvel::test::DevServer &server, const QString &user)
{
    for (const QString &line : server.admin({"credentials", user}).split('\n'))
        if (line.startsWith("totp-secret: ") && line != "totp-secret: (none)")
            return line.mid(13);
    return {};
}

inline Reply<v1::LoginResponse> IdentityClient::signIn(const quorvel::test::DevServer &server,
                                                       const QString &user)
{
    const QString secret = totpSecretOf(server, user);
    return login(user, server.password(user), secret.isEmpty() ? QString() : oathCode(secret));
}
