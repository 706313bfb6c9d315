#include "tests/support/ManualTimers.h"

#include "tests/support/EventLoop.h"

#include <map>
#include <utility>

namespace quorvel::test {

struct ManualTimers::State {
    std::chrono::milliseconds now{0};
    quint64 nextId = 0;
    // Keyed by (due, id): fires in due order, then in start order.
    std::map<std::pair<std::chrono::milliseconds, quint64>, std::function<void()>> pending;
    QList<std::chrono::milliseconds> started;
};

namespace {

class ManualPendingTimer final : public PendingTimer {
public:
    ManualPendingTimer(std::weak_ptr<ManualTimers::State> state,
                       std::pair<std::chrono::milliseconds, quint64> key)
        : m_state(std::move(state)), m_key(key)
    {
    }
    ~ManualPendingTimer() override
    {
        if (const auto state = m_state.lock())
            state->pending.erase(m_key);
    }

private:
    std::weak_ptr<ManualTimers::State> m_state;
    std::pair<std::chrono::milliseconds, quint64> m_key;
};

} // namespace

ManualTimers::ManualTimers() : m_state(std::make_shared<State>())
{
}
ManualTimers::~ManualTimers() = default;

std::unique_ptr<PendingTimer> ManualTimers::singleShot(std::chrono::milliseconds delay,
                                                       std::function<void()> fire)
{
    const std::pair key{m_state->now + delay, m_state->nextId++};
    m_state->pending.emplace(key, std::move(fire));
    m_state->started.append(delay);
    return std::make_unique<ManualPendingTimer>(m_state, key);
}

void ManualTimers::advance(std::chrono::milliseconds by)
{
    const auto target = m_state->now + by;
    while (!m_state->pending.empty() && m_state->pending.begin()->first.first <= target) {
        auto due = m_state->pending.begin();
        m_state->now = due->first.first;
        auto fire = std::move(due->second);
        m_state->pending.erase(due);
        fire();
        settle();
    }
    m_state->now = target;
}

std::chrono::milliseconds ManualTimers::now() const
{
    return m_state->now;
}

QList<std::chrono::milliseconds> ManualTimers::started() const
{
    return m_state->started;
}

int ManualTimers::pendingCount() const
{
    return int(m_state->pending.size());
}

} // namespace quorvel::test
