// Failures injected by the admin tool: the next calls of a procedure answer
// with a chosen status instead of being handled.
#pragma once

#include "rpc/CallHooks.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::devserver {

class Faults {
public:
    struct Fault {
        grpc::StatusCode code;
        std::string message;
        int remaining;
    };

    // `method` is a full path, e.g. "/veltrin.identity.v1.AuthService/WhoAmI";
    // replaces any fault already set for it.
    void set(const std::string &method, Fault fault);
    void clear();
    std::map<std::string, Fault> pending() const;
    // The interceptor for CallHooks.
    grpc::Status admit(CallInfo &call);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Fault, std::less<>> faults_;
};

// Every procedure of the identity protocol as a full path.
std::vector<std::string> identityMethods();
// "WhoAmI", "AuthService/WhoAmI" or the full path -> the full path; "" when unknown.
std::string resolveMethod(const std::string &name);

} // namespace quorvel::devserver
