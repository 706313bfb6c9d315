#include "rpc/Waits.h"

namespace quorvel::devserver {

void Waits::start(Wait &wait, std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::scoped_lock lock(mutex_);
        if (!cancelled_)
            pending_.insert(&wait);
        else
            delay = std::chrono::milliseconds(0);
    }
    // Cancelling an alarm runs its callback early (with false); the work runs either way.
    wait.alarm.Set(std::chrono::system_clock::now() + delay, [this, &wait, work = std::move(work)](bool) {
        {
            std::scoped_lock lock(mutex_);
            pending_.erase(&wait);
        }
        work();
    });
}

void Waits::cancelAll()
{
    std::scoped_lock lock(mutex_);
    cancelled_ = true;
    for (Wait *wait : pending_)
        wait->alarm.Cancel();
}

} // namespace quorvel::devserver
