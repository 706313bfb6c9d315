/*
 * Draws the facts an approver may want beside a request: the person's state, their access, role
 * conflicts and recent audit entries. The panel is filled once, in its constructor, and does not
 * follow later changes, so new facts need a new panel. It takes one of three forms: an error, a
 * note that reading is under way, or the full facts. The apps registry supplies what the person's
 * grants do not say, namely which roles are privileged and which exclude each other.
 */
#include "ui/approvals/PersonContextPanel.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "state/AppsStore.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "util/Dates.h"
#include "util/Labels.h"

#include <QVBoxLayout>

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

namespace {

// Only an end date closes a grant here. The expiry date is not compared with the clock;
// grantLine() merely prints it.
bool current(const v1::Grant &grant)
{
    return !grant.has_ended_at();
}

// Gives, for example, "payroll: approver (privileged), no expiry". A role the registry does not
// know is listed without the privileged mark, so the mark's absence can also mean that the
// registry has not been read.
QString grantLine(const v1::Grant &grant, const state::AppsStore &registry)
{
    const QString app = text(grant.app_id());
    const QString role = text(grant.role());
    const auto *known = registry.role(app, role);
    QString line = app + QStringLiteral(": ") + role;
    if (known && known->privileged())
        line += QStringLiteral(" (privileged)");
    line += grant.has_expires_at() ? QStringLiteral(", expires ") + fmtTs(grant.expires_at())
                                   : QStringLiteral(", no expiry");
    return line;
}

QString entryLine(const v1::AuditEntry &entry)
{
    return fmtTs(entry.time()) + QStringLiteral("  ") + text(entry.actor()) + QStringLiteral(": ") +
           text(entry.action());
}

} // namespace

// Names the roles the person holds now that cannot go together with the one asked for. The result
// is empty for requests of any other kind than a role grant, and nothing but roles in the same app
// is compared.
QStringList PersonContextPanel::conflicts(const v1::ApprovalRequest &request,
                                          const v1::GetPersonResponse &person,
                                          const state::AppsStore &registry)
{
    QStringList out;
    if (request.kind() != v1::APPROVAL_KIND_GRANT_ROLE)
        return out;
    const QString app = text(request.grant().app_id());
    const QString wanted = text(request.grant().role());
    const auto *asked = registry.role(app, wanted);
    for (const auto &grant : person.grants()) {
        if (!current(grant) || text(grant.app_id()) != app)
            continue;
        const QString held = text(grant.role());
        const auto *heldRole = registry.role(app, held);
        // Either role may declare the conflict, so both lists are searched. If "payer" excludes
        // "approver" but "approver" lists nothing, a request for "approver" by a holder of "payer"
        // is found by the second half. A role unknown to the registry is null and adds no list of
        // its own.
        const bool clash =
            (asked && std::find(asked->incompatible_with().begin(), asked->incompatible_with().end(),
                                grant.role()) != asked->incompatible_with().end()) ||
            (heldRole && std::find(heldRole->incompatible_with().begin(), heldRole->incompatible_with().end(),
                                   request.grant().role()) != heldRole->incompatible_with().end());
        // Two current grants can carry the same role, which should be named once in the warning.
        if (clash && !out.contains(held))
            out << held;
    }
    return out;
}

PersonContextPanel::PersonContextPanel(PersonContextPanelProps props, const state::AppsStore &registry,
                                       QWidget *parent)
    : QWidget(parent)
{
    const QString id = text(props.request.id());
    // The request id in the object names keeps the panels of several open cards apart.
    setObjectName(QStringLiteral("context-panel-") + id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);

    // The error is looked at first and ends the panel, so facts passed along with it would not be
    // shown. ApprovalsScreen clears the error when facts arrive and stores one only when it has
    // none.
    if (props.error) {
        auto *failed = new VeltrinBanner({.text = props.error->message(), .tone = VeltrinTone::danger});
        failed->setObjectName(QStringLiteral("context-error-") + id);
        column->addWidget(failed);
        return;
    }
    if (!props.facts) {
        column->addWidget(caption(QStringLiteral("Reading…"), QStringLiteral("context-reading-") + id));
        return;
    }

    const auto &person = props.facts->person.person();
    column->addWidget(caption(personStateLabel(person.state()) + QStringLiteral(". Last signed in ") +
                                  fmtTs(person.last_sign_in_at()) + QStringLiteral(". Created by ") +
                                  text(person.created_by()) + QStringLiteral(" on ") +
                                  fmtTs(person.created_at()) + QStringLiteral("."),
                              QStringLiteral("context-person-") + id));

    // Ended grants are left out, so someone with nothing but past access reads as "No access."
    QStringList access;
    for (const auto &grant : props.facts->person.grants())
        if (current(grant))
            access << grantLine(grant, registry);
    column->addWidget(caption(access.isEmpty()
                                  ? QStringLiteral("No access.")
                                  : QStringLiteral("Access: ") + access.join(QStringLiteral("; ")),
                              QStringLiteral("context-access-") + id));

    // Judged from the same facts as the access line above, so each role named in the warning also
    // appears there.
    const auto clashes = conflicts(props.request, props.facts->person, registry);
    if (!clashes.isEmpty()) {
        auto *clash = new VeltrinBanner(
            {.text = text(props.request.grant().role()) + QStringLiteral(" cannot be held together with ") +
                     clashes.join(QStringLiteral(", ")) + QStringLiteral(", which they hold."),
             .tone = VeltrinTone::warning});
        clash->setObjectName(QStringLiteral("context-conflict-") + id);
        column->addWidget(clash);
    }

    // One caption serves as the heading of the entries or, with none, as the whole section; the
    // loop below then adds nothing.
    column->addWidget(caption(props.facts->recent.isEmpty() ? QStringLiteral("No audit entries.")
                                                            : QStringLiteral("Latest in the audit trail:"),
                              QStringLiteral("context-audit-") + id));
    for (const auto &entry : props.facts->recent)
        column->addWidget(
            caption(entryLine(entry), QStringLiteral("context-entry-") + QString::number(entry.seq())));
    // The way to the audit trail comes only with the full facts, because the error and reading
    // forms have returned before this point.
    auto *audit = new VeltrinButton({.label = QStringLiteral("Open in Audit"),
                                     .onPressed = props.onOpenAudit,
                                     .kind = VeltrinButtonKind::plain,
                                     .compact = true});
    audit->setObjectName(QStringLiteral("context-open-audit-") + id);
    column->addWidget(buttonRow({audit}, Qt::AlignLeft));
}

} // namespace quorvel::ui
