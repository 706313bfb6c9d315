#include "ui/apps/GrantChange.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "ui/apps/ExpiryController.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/Sheets.h"

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

QCoro::Task<> showGrantChange(QWidget *opener, TypedSheetBuilder<v1::GrantResponse> builder)
{
    // The request is shown over the window: the change has been asked for, whatever
    // happens to the opener meanwhile.
    const VeltrinKeptSpot spot(opener);
    auto shown = showSheet<v1::GrantResponse>(opener, std::move(builder));
    const std::optional<v1::GrantResponse> answer = co_await std::move(shown);
    if (!answer || !answer->has_approval_request())
        co_return;
    auto result = showRequestResult(spot, answer->approval_request());
    co_await std::move(result);
}

GrantChangeFoot grantChangeFoot(const QString &prefix, const GrantChangeSheet &sheet)
{
    auto *error = new VeltrinBanner({.tone = VeltrinTone::danger});
    error->setObjectName(prefix + QStringLiteral("-error"));
    auto *cancel = new VeltrinButton({.label = QStringLiteral("Cancel"),
                                      .onPressed = [sheet] { sheet.dismiss(); },
                                      .kind = VeltrinButtonKind::secondary});
    cancel->setObjectName(prefix + QStringLiteral("-cancel"));
    auto *save = new VeltrinButton;
    save->setObjectName(prefix + QStringLiteral("-save"));
    return {error, cancel, save};
}

QCoro::Task<> sendGrantChange(ScreenTasks &tasks, GrantChangeSheet sheet,
                              std::function<QCoro::Task<v1::GrantResponse>()> change)
{
    // A request that comes back is shown over the window, also when the sheet went meanwhile.
    const VeltrinKeptSpot spot(sheet.layer());
    auto answer = std::make_shared<std::optional<v1::GrantResponse>>();
    auto sent = tasks.run([change = std::move(change), answer]() -> QCoro::Task<> {
        auto call = change();
        *answer = co_await std::move(call);
    });
    co_await std::move(sent);
    if (!*answer)
        co_return;
    // The sheet hands the answer to its opener, which shows a request that came with it. A
    // sheet that went meanwhile (its screen went) cannot, so the request is shown from here.
    if (const VeltrinOverlay *layer = sheet.layer(); layer && !layer->isClosing()) {
        sheet.close(std::move(**answer));
        co_return;
    }
    if (!(*answer)->has_approval_request())
        co_return;
    auto result = showRequestResult(spot, (*answer)->approval_request());
    co_await std::move(result);
}

void showSaveState(const ScreenTasks &tasks, VeltrinBanner *error, VeltrinButton *confirm,
                   const QString &label, std::function<void()> save, const GrantChangeSheet &sheet)
{
    error->setProps({.text = tasks.error(), .tone = VeltrinTone::danger});
    error->setVisible(!tasks.error().isEmpty());
    confirm->setProps({.label = label,
                       .onPressed = tasks.busy() ? std::function<void()>() : std::move(save),
                       .kind = VeltrinButtonKind::primary,
                       .busy = tasks.busy()});
    if (auto *layer = sheet.layer())
        layer->relayout();
}

std::optional<std::optional<QDateTime>> chosenExpiry(const ExpiryController &expiry, const QDateTime &now,
                                                     ScreenTasks &tasks)
{
    try {
        // No expiry comes back as an outer optional that holds an empty one, which callers can
        // tell from the nullopt of a refused date.
        return expiry.value(now);
    } catch (const ExpiryError &error) {
        tasks.setError(error.message());
        return std::nullopt;
    }
}

} // namespace quorvel::ui
