// Identity events with increasing sequence numbers, the newest ones retained
// so that a watcher can resume after the last one it saw.
// Guarded by the directory's mutex like the rest of the model.
#pragma once

#include "veltrin/identity/v1/identity.pb.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace quorvel::devserver {

namespace v1 = veltrin::identity::v1;

class EventLog {
public:
    using Listener = std::function<void(const v1::IdentityEvent &)>;

    explicit EventLog(std::size_t retained = 10000);

    // Gives the event the next sequence number, keeps it and tells every
    // listener (under the directory's lock: listeners must not block).
    std::int64_t append(v1::IdentityEvent event);

    std::int64_t lastSeq() const { return lastSeq_; }
    // 0 when nothing is retained.
    std::int64_t firstRetainedSeq() const;
    // Retained events after the given number, oldest first.
    std::vector<v1::IdentityEvent> after(std::int64_t afterSeq) const;
    // Whether every event after `afterSeq` (> 0) is still here to be sent:
    // not when it is ahead of the log, from before the last restart, or
    // older than what is retained.
    bool canResumeAfter(std::int64_t afterSeq) const;
    // Acts as a restarted server: the retained events are gone, and a
    // watcher that saw only events from before cannot resume.
    void restartEpoch();

    int listen(Listener listener);
    void unlisten(int id);

private:
    std::deque<v1::IdentityEvent> events_;
    std::size_t retained_;
    std::int64_t lastSeq_ = 0;
    std::int64_t epochStart_ = 0;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace quorvel::devserver
