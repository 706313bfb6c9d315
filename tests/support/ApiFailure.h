#pragma once

// The ApiError a task fails with, for tests that expect a failure.

#include <QString>

#include <utility>

#include "api/ApiError.h"
#include "tests/support/AwaitSync.h"

namespace quorvel::test {

// Runs `task` to completion; a task that does not fail yields code 0 "did not fail".
template <typename Awaitable> api::ApiError failureOf(Awaitable &&task)
{
    try {
        awaitSync(std::forward<Awaitable>(task));
    } catch (const api::ApiError &e) {
        return e;
    }
    return api::ApiError(0, QStringLiteral("did not fail"));
}

} // namespace quorvel::test
