// What the server tells consoles about updates: the latest and the minimum
// build in every reply's metadata, and a refusal (status 9) for builds it
// no longer serves, read from the console's "x-veltrin-app" header.
#pragma once

#include "rpc/CallHooks.h"

#include <map>
#include <mutex>
#include <string>

namespace quorvel::devserver {

class UpdateSignals {
public:
    struct Settings {
        std::string latest;                       // "x-veltrin-app-latest", e.g. "1.0.1+11"; "" for none
        std::string minimum;                      // "x-veltrin-app-minimum", e.g. "11"; "" for none
        std::map<long long, std::string> refused; // build -> reason
    };

    void set(Settings settings);
    Settings settings() const;
    // The interceptor for CallHooks.
    grpc::Status admit(CallInfo &call) const;

private:
    mutable std::mutex mutex_;
    Settings settings_;
};

// "quorvel/1.0.0+10" -> 10 when the application is the console; -1 otherwise.
long long consoleBuildOf(std::string_view appHeader);

} // namespace quorvel::devserver
