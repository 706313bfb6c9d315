// Runs calls: interceptors first, then, under the directory's lock, the
// caller's session is checked and the handler runs; then, without the lock,
// whatever the handler left to do after it. A delay set by the admin
// tool holds each call back first, without holding a thread.
#pragma once

#include "model/Directory.h"
#include "rpc/CallHooks.h"
#include "rpc/Waits.h"

#include <grpcpp/support/server_callback.h>

#include <atomic>
#include <chrono>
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
    // Set by a handler whose answer takes long to write from what it took
    // under the lock: run once the lock is released, so other calls need not
    // wait for it. It may use nothing of the directory, this caller included.
    std::function<grpc::Status()> afterUnlock;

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

    // The handler may run after unary() returned (a delay): it holds what it
    // uses by value.
    grpc::ServerUnaryReactor *unary(grpc::CallbackServerContext *context, std::string_view method,
                                    Access access, Handler handler);
    // The steps every call shares, up to its answer: interceptors, the
    // caller's session and the handler (under the directory's lock).
    grpc::Status run(grpc::CallbackServerContext &context, std::string_view method, Access access,
                     const Handler &handler);

    // Every call waits this long before it is handled; 0 for no wait.
    void setDelay(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(delayMs_.load()); }
    Waits &waits() { return waits_; }

private:
    grpc::Status authenticate(grpc::CallbackServerContext &context, Access access, Caller &caller);
    void recordRefusal(std::string_view method, const Caller &caller, const grpc::Status &status);

    Directory &directory_;
    CallHooks &hooks_;
    std::atomic<long long> delayMs_ = 0;
    Waits waits_;
};

// "ipv4:127.0.0.1:5000" -> "127.0.0.1"
std::string peerAddress(const std::string &peer);
// "/veltrin.identity.v1.GrantService/GrantRole" -> "GrantService/GrantRole"
std::string shortMethod(std::string_view method);

} // namespace quorvel::devserver
