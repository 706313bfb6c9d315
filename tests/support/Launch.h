#pragma once

// Starts a task without waiting for it, and keeps its outcome for the test to
// inspect after settling the event loop (no nested loop, so answers held by a
// fake can be released while the task waits).

#include "api/ApiError.h"
#include "tests/support/FakeAnswers.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace quorvel::test {

template <typename T> struct Launched {
    using Value = std::conditional_t<std::is_void_v<T>, Done, T>;

    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr failure;

    bool succeeded() const { return finished && !failure; }
    // The failure as the console sees it; code -1 when there was none.
    api::ApiError error() const
    {
        return failure ? api::ApiError::from(failure) : api::ApiError(-1, QStringLiteral("no failure"));
    }
};

template <typename T> std::shared_ptr<Launched<T>> launch(QCoro::Task<T> task)
{
    auto launched = std::make_shared<Launched<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<Launched<T>> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                out->value = Done{};
            } else {
                out->value = co_await std::move(running);
            }
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), launched);
    return launched;
}

} // namespace quorvel::test
