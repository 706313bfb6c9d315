#pragma once

#include "kit/VeltrinButton.h"
#include "kit/VeltrinPalette.h"
#include "state/ChangeBatch.h"
#include "state/PeopleStore.h"

#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

using BulkKind = state::BulkChange::Kind;

// A person chosen in the list, as the row read them.
struct BulkTarget {
    QString username;
    QString name;
    veltrin::identity::v1::PersonState state = veltrin::identity::v1::PERSON_STATE_ACTIVE;
    qint64 version = 0;
};

// A change offered for many people: its button and the words of its confirmation.
struct BulkAction {
    BulkKind kind;
    QString id;    // of the button: "bulk-" + what it does
    QString label; // of the button
    QString verb;  // "Disable", as the confirmation's title starts
    QString doing; // "Disabling", while it runs
    QString done;  // "Disabled", what a change done did
    QString message;
    VeltrinButtonKind button = VeltrinButtonKind::secondary;
    bool destructive = false;
};
// Every change offered for many people, in the order of the pane. One-time passwords are
// never made in bulk, so there is no password reset among them.
const std::vector<BulkAction> &bulkActions();
const BulkAction &bulkAction(BulkKind kind);

// Why `kind` leaves `person` out, as the pane for one person would not offer it (or, for
// the changes that would end the signed-in person's own session, `me`); none when it applies.
// Revoking depends on the role chosen: `holders` are those who hold it.
std::optional<QString> bulkSkip(BulkKind kind, const BulkTarget &person, const QString &me,
                                const std::optional<QSet<QString>> &holders = std::nullopt);

// The chosen people split by `kind`: those it is sent to, and those skipped with why, each
// in the order given.
struct BulkPlan {
    std::vector<BulkTarget> send;
    std::vector<std::pair<BulkTarget, QString>> skip;
};
BulkPlan bulkPlan(BulkKind kind, const std::vector<BulkTarget> &people, const QString &me,
                  const std::optional<QSet<QString>> &holders = std::nullopt);
// "already disabled (2), this is you (1)": the reasons of the skipped, most frequent first.
QString skipSummary(const BulkPlan &plan);
// "1 person", "12 people".
QString peopleCount(qsizetype count);

// How an outcome reads in the results, and its tone.
QString outcomeLabel(state::ChangeBatch::Outcome outcome);
VeltrinTone outcomeTone(state::ChangeBatch::Outcome outcome);

} // namespace quorvel::ui
