#pragma once

#include "api/ApiError.h"

#include <qcoro/qcorotask.h>

namespace quorvel::state {

// Awaits `call` and yields its result; any failure is raised as an ApiError.
template <typename T> QCoro::Task<T> asApiError(QCoro::Task<T> call)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(call);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        try {
            co_return co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    throw api::ApiError::from(failure);
}

} // namespace quorvel::state
