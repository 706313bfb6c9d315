// The open watch streams: every new identity event goes to each of them, and
// each gets a heartbeat at a fixed interval.
#pragma once

#include "model/Directory.h"

#include <grpcpp/support/status.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quorvel::devserver {

class Watcher {
public:
    virtual ~Watcher() = default;
    // Under the directory's lock; must not block.
    virtual void deliver(Directory &directory, const v1::IdentityEvent &event) = 0;
    virtual void heartbeat(const v1::IdentityEvent &beat) = 0;
    // After what is already on its way.
    virtual void end(const grpc::Status &status) = 0;
};

class WatchHub {
public:
    WatchHub(Directory &directory, std::chrono::seconds heartbeat);
    ~WatchHub();

    WatchHub(const WatchHub &) = delete;
    WatchHub &operator=(const WatchHub &) = delete;

    // Under the directory's lock, so that no event falls between what a
    // watcher was sent at the start and what it is delivered from now on.
    // False once the hub is closed.
    bool add(Watcher *watcher);
    void remove(Watcher *watcher);
    std::size_t count() const;
    // Ends every open stream.
    void endAll(const grpc::Status &status);
    // Ends every open stream and refuses new ones (the server is stopping).
    void close(const grpc::Status &status);

private:
    void broadcast(const v1::IdentityEvent &event);
    void beat();

    Directory &directory_;
    const std::chrono::seconds interval_;
    int listener_ = 0;

    mutable std::mutex mutex_;
    std::set<Watcher *> watchers_;
    bool closed_ = false;

    std::mutex tickMutex_;
    std::condition_variable tick_;
    bool stopping_ = false;
    std::thread ticker_;
};

} // namespace quorvel::devserver
