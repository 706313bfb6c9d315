// Another console's connection to the development server, signed in on its own session.
#pragma once

#include "api/GrpcAccessApi.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/DevServerFixture.h"

#include <memory>

namespace quorvel::test {

inline std::shared_ptr<api::GrpcAccessApi> otherClient(const DevServer &server, const QString &user)
{
    auto other = std::make_shared<api::GrpcAccessApi>(
        server.caPem(), [] {}, api::ChannelTarget{server.address(), server.serverName()});
    const auto reply = awaitSync(other->login(user, server.password(user), server.totp(user)));
    other->setToken(QString::fromStdString(reply.token()));
    return other;
}

} // namespace quorvel::test
