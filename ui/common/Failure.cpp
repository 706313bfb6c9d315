/*
 * Brings failures to the user along one path: an exception becomes an ApiError, and its message
 * goes into a dialog or back to the caller as text. The overloads taking an exception_ptr only
 * convert it and pass it on, so reportError makes its choice in one place. The dialog functions
 * finish when the dialog's own task does.
 */
#include "ui/common/Failure.h"

#include "kit/VeltrinDialog.h"

namespace quorvel::ui {

namespace {

constexpr int versionConflict = 10; // ABORTED

} // namespace

QCoro::Task<std::optional<api::ApiError>> failureOf(QCoro::Task<> task)
{
    try {
        // The await has to stand inside the try, because a failed task throws again at this point.
        co_await std::move(task);
    } catch (...) {
        // The exception is converted while the handler is still active, since current_exception
        // returns null outside one.
        co_return api::ApiError::from(std::current_exception());
    }
    co_return std::nullopt;
}

QString errorText(const std::exception_ptr &error)
{
    return api::ApiError::from(error).message();
}

QCoro::Task<> showError(QWidget *context, api::ApiError error)
{
    auto shown = showVeltrinDialog(context, error.message(), QStringLiteral("Not done"));
    co_await std::move(shown);
}

QCoro::Task<> showError(QWidget *context, std::exception_ptr error)
{
    auto shown = showError(context, api::ApiError::from(error));
    co_await std::move(shown);
}

QCoro::Task<> showConflict(QWidget *context)
{
    auto shown = showVeltrinDialog(
        context,
        QStringLiteral("This person was changed by someone else while you were working. It is shown as it is "
                       "now; nothing of yours was saved. Look again, then repeat the action if it still "
                       "applies."),
        QStringLiteral("Changed by someone else"));
    co_await std::move(shown);
}

QCoro::Task<> reportError(QWidget *context, api::ApiError error)
{
    // Code 10 leads to the fixed text and drops the server's message; any other code, 7 for
    // instance, shows the message as it came.
    if (error.code() == versionConflict) {
        auto shown = showConflict(context);
        co_await std::move(shown);
    } else {
        auto shown = showError(context, std::move(error));
        co_await std::move(shown);
    }
}

QCoro::Task<> reportError(QWidget *context, std::exception_ptr error)
{
    auto shown = reportError(context, api::ApiError::from(error));
    co_await std::move(shown);
}

} // namespace quorvel::ui
