#pragma once

#include "api/AccessApi.h"
#include "api/ChannelTarget.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace quorvel::api {

// What one session's API on the identity server is made from.
struct ServerApiRequest {
    QByteArray caCertificates;
    std::function<void()> onExpired;
    ChannelTarget target;
};

// The network library's entry point: fills `out` with a GrpcAccessApi made from
// `request`, or `failure` with what its construction threw.
using ServerApiEntry = void (*)(const ServerApiRequest *request, std::shared_ptr<AccessApi> *out,
                                std::exception_ptr *failure);
inline constexpr char serverApiEntryName[] = "quorvel_make_server_api";

// The API of one session on the identity server. gRPC and the libraries it brings
// (abseil, its TLS, the protobuf stubs) are a library of their own beside this one,
// loaded by the first call, a sign-in or a restore, so that the console starts without
// mapping them. Throws what making the API throws (ApiError for an unusable certificate
// authority, as before). When the library cannot be loaded, every call of the API made
// fails with code 14 and the reason: the sign-in or the restore shows it.
std::shared_ptr<AccessApi> makeServerApi(ServerApiRequest request);

// Where that library is looked for: the folder of the library or program this code is
// linked into (the bundle's Frameworks), under its build name.
QString serverApiLibraryPath();

} // namespace quorvel::api
