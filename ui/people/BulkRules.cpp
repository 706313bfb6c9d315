/*
 * Holds the table of changes offered for many people and decides who is left out of which.
 * bulkSkip gives the reason for one person, bulkPlan runs it over the chosen people and splits
 * them, and skipSummary groups the skipped by the exact text of that reason. outcomeLabel and
 * outcomeTone turn a batch outcome into words and a tone for the results. Apart from the table,
 * built on first use, the functions keep no state and work from their arguments.
 */
#include "ui/people/BulkRules.h"

#include <QHash>

#include <algorithm>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;
using Outcome = state::ChangeBatch::Outcome;

const std::vector<BulkAction> &bulkActions()
{
    constexpr auto destructive = VeltrinButtonKind::destructive;
    // Built once, on the first call, and constant from then on, so callers may keep references
    // into it. Entries that leave out `button` and `destructive`, as enable and grant do, get a
    // secondary button and false.
    static const std::vector<BulkAction> actions{
        {.kind = BulkKind::disable,
         .id = QStringLiteral("bulk-disable"),
         .label = QStringLiteral("Disable…"),
         .verb = QStringLiteral("Disable"),
         .doing = QStringLiteral("Disabling"),
         .done = QStringLiteral("Disabled"),
         .message =
             QStringLiteral("Signs them out everywhere at once. Their grants are kept but not honoured. "
                            "Enabling them again needs a second person."),
         .button = destructive,
         .destructive = true},
        {.kind = BulkKind::enable,
         .id = QStringLiteral("bulk-enable"),
         .label = QStringLiteral("Enable…"),
         .verb = QStringLiteral("Enable"),
         .doing = QStringLiteral("Asking to enable"),
         .done = QStringLiteral("Enabled"),
         .message =
             QStringLiteral("Each becomes a request: a different identity-admin has to approve it before "
                            "the person can sign in again.")},
        {.kind = BulkKind::offboard,
         .id = QStringLiteral("bulk-offboard"),
         .label = QStringLiteral("Offboard…"),
         .verb = QStringLiteral("Offboard"),
         .doing = QStringLiteral("Offboarding"),
         .done = QStringLiteral("Offboarded"),
         .message =
             QStringLiteral("They have left. Every session ends, every grant ends, their pending requests "
                            "are cancelled, and they cannot sign in. Steps in other systems are left to "
                            "do by hand."),
         .button = destructive,
         .destructive = true},
        {.kind = BulkKind::endSessions,
         .id = QStringLiteral("bulk-end-sessions"),
         .label = QStringLiteral("End all sessions…"),
         .verb = QStringLiteral("End all sessions of"),
         .doing = QStringLiteral("Ending sessions of"),
         .done = QStringLiteral("Sessions ended"),
         .message = QStringLiteral("They are signed out everywhere. They can sign in again."),
         .button = destructive,
         .destructive = true},
        {.kind = BulkKind::grant,
         .id = QStringLiteral("bulk-grant"),
         .label = QStringLiteral("Grant a role…"),
         .verb = QStringLiteral("Grant"),
         .doing = QStringLiteral("Granting to"),
         .done = QStringLiteral("Granted"),
         .message = QStringLiteral("Each person gets the role with the same operator and expiry.")},
        {.kind = BulkKind::revoke,
         .id = QStringLiteral("bulk-revoke"),
         .label = QStringLiteral("Revoke a role…"),
         .verb = QStringLiteral("Revoke"),
         .doing = QStringLiteral("Revoking from"),
         .done = QStringLiteral("Revoked"),
         .message = QStringLiteral("Acts at once. Each person's grant of the role ends."),
         .button = destructive,
         .destructive = true},
    };
    return actions;
}

// The result of the search is used unchecked, so a kind passed here needs its row in
// bulkActions(); add the row together with a new kind.
const BulkAction &bulkAction(BulkKind kind)
{
    const auto &actions = bulkActions();
    return *std::ranges::find(actions, kind, &BulkAction::kind);
}

// Returns the first reason that fits, so the order of the tests decides what the user reads. The
// texts are also the keys skipSummary counts by: two wordings for one reason would be counted
// apart.
std::optional<QString> bulkSkip(BulkKind kind, const BulkTarget &person, const QString &me,
                                const std::optional<QSet<QString>> &holders)
{
    const bool self = person.username == me;
    const bool active = person.state == v1::PERSON_STATE_ACTIVE;
    const bool offboarded = person.state == v1::PERSON_STATE_OFFBOARDED;
    switch (kind) {
    case BulkKind::disable:
        // Tested before `active`, because an offboarded person is not active either and would
        // otherwise be reported as already disabled.
        if (offboarded)
            return QStringLiteral("Offboarded");
        if (!active)
            return QStringLiteral("Already disabled");
        if (self)
            return QStringLiteral("This is you");
        return std::nullopt;
    case BulkKind::enable:
        if (active)
            return QStringLiteral("Already active");
        return std::nullopt;
    case BulkKind::offboard:
        if (offboarded)
            return QStringLiteral("Already offboarded");
        if (self)
            return QStringLiteral("This is you");
        return std::nullopt;
    case BulkKind::endSessions:
        if (offboarded)
            return QStringLiteral("Offboarded: no sessions");
        if (self)
            return QStringLiteral("This is you: it would end this session too");
        return std::nullopt;
    case BulkKind::grant:
        if (offboarded)
            return QStringLiteral("Offboarded");
        if (!active)
            return QStringLiteral("Disabled: roles go to active people");
        return std::nullopt;
    case BulkKind::revoke:
        // Without `holders` there is nothing to test against and nobody is left out; an empty set
        // is different and leaves everyone out.
        if (holders && !holders->contains(person.username))
            return QStringLiteral("Does not hold this role");
        return std::nullopt;
    }
    return std::nullopt;
}

// Puts a person in exactly one of the lists. Disabling ann (active), bob (disabled) and the
// signed-in person (active) sends to ann, and skips bob as "Already disabled" and the last as
// "This is you".
BulkPlan bulkPlan(BulkKind kind, const std::vector<BulkTarget> &people, const QString &me,
                  const std::optional<QSet<QString>> &holders)
{
    BulkPlan plan;
    for (const auto &person : people) {
        if (auto why = bulkSkip(kind, person, me, holders))
            plan.skip.emplace_back(person, *why);
        else
            plan.send.push_back(person);
    }
    return plan;
}

QString skipSummary(const BulkPlan &plan)
{
    // A QHash has no fixed order, so `order` remembers when a reason was first seen. operator[]
    // starts a new reason at 0, which is how the first sighting is told.
    QHash<QString, int> counts;
    QStringList order;
    for (const auto &[person, why] : plan.skip)
        if (counts[why]++ == 0)
            order << why;
    // Stable, so reasons with equal counts stay in the order first seen. With "This is you" once
    // and then "Already disabled" twice, the counts 1 and 2 swap them.
    std::ranges::stable_sort(order,
                             [&counts](const QString &a, const QString &b) { return counts[a] > counts[b]; });
    QStringList parts;
    // Lowers the first letter alone, as the reasons are written to start a line but are joined
    // into one here.
    for (const auto &why : order)
        parts << why.left(1).toLower() + why.mid(1) + QStringLiteral(" (") + QString::number(counts[why]) +
                     QLatin1Char(')');
    return parts.join(QStringLiteral(", "));
}

QString peopleCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 person") : QString::number(count) + QStringLiteral(" people");
}

QString outcomeLabel(Outcome outcome)
{
    switch (outcome) {
    case Outcome::waiting:
        return QStringLiteral("Waiting");
    case Outcome::sending:
        return QStringLiteral("Sending");
    case Outcome::done:
        return QStringLiteral("Done");
    case Outcome::sentForApproval:
        return QStringLiteral("Sent for approval");
    case Outcome::conflict:
        return QStringLiteral("Changed by someone else");
    case Outcome::refused:
        return QStringLiteral("Refused");
    case Outcome::skipped:
        return QStringLiteral("Skipped");
    case Outcome::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

// Conflict and refused share the danger tone as changes that did not go through; skipped and
// cancelled are warnings, as they were not sent.
VeltrinTone outcomeTone(Outcome outcome)
{
    switch (outcome) {
    case Outcome::done:
        return VeltrinTone::success;
    case Outcome::sentForApproval:
        return VeltrinTone::accent;
    case Outcome::conflict:
    case Outcome::refused:
        return VeltrinTone::danger;
    case Outcome::skipped:
    case Outcome::cancelled:
        return VeltrinTone::warning;
    case Outcome::waiting:
    case Outcome::sending:
        return VeltrinTone::neutral;
    }
    return VeltrinTone::neutral;
}

} // namespace quorvel::ui
