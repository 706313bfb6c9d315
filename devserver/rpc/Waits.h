// Waits that hold no thread while they run: each is a gRPC alarm whose work
// runs on a gRPC thread when it is due, or at once after cancelAll().
#pragma once

#include <grpcpp/alarm.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>

namespace quorvel::devserver {

class Waits {
public:
    // One wait; owned by whoever the work finishes (a call's reactor), so
    // that it outlives its alarm's callback.
    struct Wait {
        grpc::Alarm alarm;
    };

    void start(Wait &wait, std::chrono::milliseconds delay, std::function<void()> work);
    // Runs every pending work now; later waits no longer wait (the server is stopping).
    void cancelAll();

private:
    std::mutex mutex_;
    std::set<Wait *> pending_;
    bool cancelled_ = false;
};

} // namespace quorvel::devserver
