#pragma once

#include "api/ApiError.h"

#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::ui {

// Awaits `task`: none when it succeeded, else its failure as an ApiError.
QCoro::Task<std::optional<api::ApiError>> failureOf(QCoro::Task<> task);

} // namespace quorvel::ui
