// Runs one unary call: interceptors first, then, under the directory's lock,
// the caller's session is checked and the handler runs.
#pragma once

#include "model/Directory.h"
#include "rpc/CallHooks.h"

#include <grpcpp/support/server_callback.h>

#include <functional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// What a call needs from its caller's session.
enum class Access {
    Anyone,      // no session (signing in)
    FirstSignIn, // any session, even one whose first sign-in is not finished
    Full,        // a session whose first sign-in is finished
};

// The person and session making a call.
struct Caller {
    PersonRecord *person = nullptr;
    SessionRecord *session = nullptr;
    std::string remoteAddress;
    std::string client;
    bool restricted = false;
    bool isAdmin = false;
    bool canRead = false; // identity-admin or identity-auditor

    Actor actor() const;
    bool isSelf(const PersonRecord &other) const
    {
        return person && person->person.id() == other.person.id();
    }
};

class Calls {
public:
    using Handler = std::function<grpc::Status(Caller &caller)>;

    Calls(Directory &directory, CallHooks &hooks);

    Directory &directory() { return directory_; }
    CallHooks &hooks() { return hooks_; }

    grpc::ServerUnaryReactor *unary(grpc::CallbackServerContext *context, std::string_view method,
                                    Access access, const Handler &handler);

private:
    grpc::Status authenticate(grpc::CallbackServerContext &context, Access access, Caller &caller);

    Directory &directory_;
    CallHooks &hooks_;
};

// "ipv4:127.0.0.1:5000" -> "127.0.0.1"
std::string peerAddress(const std::string &peer);

} // namespace quorvel::devserver
