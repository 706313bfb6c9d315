#pragma once

#include "api/ApiError.h"

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace quorvel::ui {

// How failures reach the user: each is first made an ApiError, whose message is shown
// unchanged. The dialogs are opened over the window of `context` and complete when closed.

// Awaits `task`: none when it succeeded, else its failure as an ApiError.
QCoro::Task<std::optional<api::ApiError>> failureOf(QCoro::Task<> task);

// The message of `error`, for screens that show failures inline.
QString errorText(const std::exception_ptr &error);

// "Not done", with the error's message.
QCoro::Task<> showError(QWidget *context, api::ApiError error);
QCoro::Task<> showError(QWidget *context, std::exception_ptr error);

// "Changed by someone else": the record changed after it was read, so nothing was saved.
QCoro::Task<> showConflict(QWidget *context);

// For changes that carry a record's version: a version conflict (status 10) shows
// showConflict instead of the server's own words; any other error, showError.
QCoro::Task<> reportError(QWidget *context, api::ApiError error);
QCoro::Task<> reportError(QWidget *context, std::exception_ptr error);

} // namespace quorvel::ui
