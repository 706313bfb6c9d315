/*
 * Builds the form that moves, sets or removes the end of one grant, and sends the result. The
 * constructor lays the form out once from its copy of the grant; later changes in ScreenTasks
 * reach the error banner and the confirm button through render(). The button starts save(), which
 * checks the reason and the date here before sendGrantChange() calls the store and closes the
 * sheet with the answer. showExpirySheet() supplies the stores and the clock, and waits until the
 * sheet and a possible approval request are done.
 */
#include "ui/apps/ExpirySheet.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/ExpiryController.h"
#include "ui/apps/ExpiryField.h"
#include "ui/apps/GrantChange.h"
#include "ui/common/Layout.h"
#include "ui/common/ScreenTasks.h"
#include "util/Clock.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

// `grant` and `handle` are moved into members, so the body reads m_grant and m_handle. The
// controllers and the tasks are made in the initialiser list because the fields and the first
// render() below use them.
ExpirySheet::ExpirySheet(state::PeopleStore &people, const state::AppsStore &apps, const Clock &clock,
                         v1::Grant grant, GrantChangeSheet handle, QWidget *parent)
    : QWidget(parent), m_people(people), m_clock(clock), m_grant(std::move(grant)),
      m_handle(std::move(handle)), m_reason(new VeltrinTextController({}, this)),
      m_expiry(new ExpiryController(QStringLiteral("30"), QTimeZone::systemTimeZone(), this)),
      m_tasks(new ScreenTasks(this))
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 8);
    auto *explain =
        new VeltrinLabel({.text = QStringLiteral("Shortening an expiry, or setting one, acts at once. "
                                                 "Extending or removing the expiry of a privileged role "
                                                 "needs a second person."),
                          .style = {.role = VeltrinTextRole::secondary},
                          .wrap = true});
    explain->setObjectName(QStringLiteral("expiry-explain"));
    explain->setAccessibleName(explain->text());
    column->addWidget(explain);
    // What the grant has now, and whether its role is privileged: whether a change acts at
    // once or becomes a request.
    auto *current = new VeltrinLabel(
        {.text = m_grant.has_expires_at()
                     ? QStringLiteral("It expires ") + fmtTs(m_grant.expires_at()) + QLatin1Char('.')
                     : QStringLiteral("It has no expiry now."),
         .wrap = true});
    current->setObjectName(QStringLiteral("expiry-current"));
    current->setAccessibleName(current->text());
    column->addWidget(current);
    // A role the store does not know leaves the banner out. The lookup is done once and `apps` is
    // not kept, so the banner does not follow a later reload.
    if (const auto *role = apps.role(text(m_grant.app_id()), text(m_grant.role()))) {
        auto *privilege = new VeltrinBanner(
            role->privileged()
                ? VeltrinBannerProps{.text =
                                         QStringLiteral("The role is privileged: a later expiry, or none, "
                                                        "becomes a request that a different "
                                                        "identity-admin approves."),
                                     .tone = VeltrinTone::warning}
                : VeltrinBannerProps{
                      .text = QStringLiteral("The role is not privileged: the change acts at once."),
                      .tone = VeltrinTone::neutral});
        privilege->setObjectName(QStringLiteral("expiry-privilege"));
        privilege->setAccessibleName(privilege->text());
        column->addWidget(privilege);
    }
    column->addWidget(new ExpiryField(*m_expiry));
    auto *reason = new VeltrinTextField({.controller = m_reason, .maxLines = 3, .minLines = 2});
    reason->setObjectName(QStringLiteral("expiry-reason"));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Reason"), .field = reason, .labelWidth = 70}));
    // The confirm button comes without label or handler; showSaveState() gives it both, so
    // render() has to run once before the sheet is used.
    const auto foot = grantChangeFoot(QStringLiteral("expiry"), m_handle);
    m_error = foot.error;
    m_save = foot.save;
    column->addWidget(m_error);
    m_sheet =
        new VeltrinSheet({.title = QStringLiteral("Set expiry"),
                          .subtitle = text(m_grant.role()) + QStringLiteral(" in ") + text(m_grant.app_id()) +
                                      QStringLiteral(" for ") + text(m_grant.username()),
                          .content = body,
                          .actions = {foot.cancel, m_save},
                          .width = 500});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    connect(m_tasks, &ScreenTasks::changed, this, &ExpirySheet::render);
    render();
}

QSize ExpirySheet::sizeHint() const
{
    return m_sheet->sizeHint();
}

void ExpirySheet::render()
{
    // The task save() returns is dropped here: a QCoro task starts at once and runs on without its
    // handle.
    showSaveState(
        *m_tasks, m_error, m_save, QStringLiteral("Set expiry"), [this] { save(); }, m_handle);
}

QCoro::Task<> ExpirySheet::save()
{
    // The button has no handler while busy; this also stops a press that was already on its way.
    if (m_tasks->busy())
        co_return;
    const QDateTime now = m_clock.now().toUTC();
    // Trimmed first, so a reason of spaces alone is refused like an empty one.
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty()) {
        m_tasks->setError(reasonMessage);
        co_return;
    }
    // Two layers: an empty outer value means the date was refused and its error is already in
    // m_tasks; an empty inner one means "no expiry", a valid choice that is sent on.
    const auto expiry = chosenExpiry(*m_expiry, now, *m_tasks);
    if (!expiry)
        co_return;
    // The call captures the store and copies of its values, not the sheet, which may go before the
    // answer comes.
    auto sent = sendGrantChange(*m_tasks, m_handle,
                                [people = &m_people, id = QString::fromStdString(m_grant.id()),
                                 expiry = *expiry, reason] { return people->setExpiry(id, expiry, reason); });
    co_await std::move(sent);
}

QCoro::Task<> showExpirySheet(QWidget *opener, ScreenContext context, v1::Grant grant)
{
    auto *people = &context.scope.store<state::PeopleStore>();
    const auto *apps = &context.scope.store<state::AppsStore>();
    // The builder holds its own copy of the grant; `context` lives in this coroutine's frame until
    // the wait below ends.
    auto shown = showGrantChange(
        opener, [people, apps, clock = &context.clock, grant](GrantChangeSheet handle) -> QWidget * {
            return new ExpirySheet(*people, *apps, *clock, grant, std::move(handle));
        });
    co_await std::move(shown);
}

} // namespace quorvel::ui
