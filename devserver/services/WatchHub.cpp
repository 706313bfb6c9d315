/*
 * Fans identity events out to the registered watchers and sends them heartbeats from a thread of
 * its own. Events arrive through a listener on the directory's log, and both paths walk the
 * watcher set under mutex_. The destructor stops and joins the ticker before it drops the
 * listener.
 */
#include "services/WatchHub.h"

namespace quorvel::devserver {

// A heartbeat below one second is raised to one, so zero can't make the ticker spin.
WatchHub::WatchHub(Directory &directory, std::chrono::seconds heartbeat)
    : directory_(directory), interval_(std::max(heartbeat, std::chrono::seconds(1)))
{
    {
        std::scoped_lock lock(directory_.mutex());
        listener_ = directory_.events().listen([this](const v1::IdentityEvent &event) { broadcast(event); });
    }
    ticker_ = std::thread([this] { beat(); });
}

WatchHub::~WatchHub()
{
    {
        // Set under the ticker's mutex, so the wake-up can't fall between its check and its wait.
        std::scoped_lock lock(tickMutex_);
        stopping_ = true;
    }
    tick_.notify_all();
    ticker_.join();
    std::scoped_lock lock(directory_.mutex());
    directory_.events().unlisten(listener_);
}

bool WatchHub::add(Watcher *watcher)
{
    std::scoped_lock lock(mutex_);
    // Tested under the lock that close takes: a watcher is either ended there or refused here.
    if (closed_)
        return false;
    watchers_.insert(watcher);
    return true;
}

void WatchHub::remove(Watcher *watcher)
{
    std::scoped_lock lock(mutex_);
    watchers_.erase(watcher);
}

std::size_t WatchHub::count() const
{
    std::scoped_lock lock(mutex_);
    return watchers_.size();
}

void WatchHub::endAll(const grpc::Status &status)
{
    std::scoped_lock lock(mutex_);
    for (Watcher *watcher : watchers_)
        watcher->end(status);
}

void WatchHub::close(const grpc::Status &status)
{
    std::scoped_lock lock(mutex_);
    closed_ = true;
    for (Watcher *watcher : watchers_)
        watcher->end(status);
}

void WatchHub::broadcast(const v1::IdentityEvent &event)
{
    std::scoped_lock lock(mutex_);
    for (Watcher *watcher : watchers_)
        watcher->deliver(directory_, event);
}

void WatchHub::beat()
{
    std::unique_lock wait(tickMutex_);
    // False means the interval ran out and a beat is due; true means stopping_ was set.
    while (!tick_.wait_for(wait, interval_, [this] { return stopping_; })) {
        v1::IdentityEvent beat;
        beat.set_kind(v1::IDENTITY_EVENT_KIND_HEARTBEAT);
        *beat.mutable_time() = toTimestamp(Clock::now());
        std::scoped_lock lock(mutex_);
        for (Watcher *watcher : watchers_)
            watcher->heartbeat(beat);
    }
}

} // namespace quorvel::devserver
