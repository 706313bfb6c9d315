// The point where interceptors act on every call before it is handled:
// reading the client's metadata, adding metadata to the reply, or answering
// the call with a failure instead.
#pragma once

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace quorvel::devserver {

struct CallInfo {
    // The full path, e.g. "/veltrin.identity.v1.AuthService/Login".
    std::string_view method;
    grpc::ServerContextBase &context;
};

// Returns OK to let the call go on; any other status answers the call.
using CallInterceptor = std::function<grpc::Status(CallInfo &call)>;

class CallHooks {
public:
    int add(CallInterceptor interceptor);
    void remove(int id);
    // Runs the interceptors in the order they were added; the first failure wins.
    grpc::Status admit(CallInfo &call) const;

private:
    mutable std::mutex mutex_;
    std::map<int, CallInterceptor> interceptors_;
    int nextId_ = 1;
};

} // namespace quorvel::devserver
