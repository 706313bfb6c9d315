#include "ui/common/Failure.h"

namespace quorvel::ui {

QCoro::Task<std::optional<api::ApiError>> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return api::ApiError::from(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace quorvel::ui
