#pragma once

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinSection.h"

#include <veltrin/identity/v1/identity.pb.h>

#include <vector>

namespace quorvel::ui {

// One fact of a record: a label and its value as selectable text; an empty value shows "-".
// The rows of one group share one `labelWidth` (90, 110, 120 or 170).
class FactRow : public VeltrinFormRow {
    Q_OBJECT

public:
    FactRow(const QString &label, const QString &value, int labelWidth, QWidget *parent = nullptr);
};

// The top of a detail pane: title, subtitle, and the badges (if any) in a wrapping row.
class DetailHeader : public QWidget {
    Q_OBJECT

public:
    DetailHeader(const QString &title, const QString &subtitle, std::vector<VeltrinBadge *> badges,
                 QWidget *parent = nullptr);
};

struct LineProps {
    QString title{};
    QString detail{}; // may hold several lines
    std::vector<QWidget *> actions{};
    VeltrinBadge *badge = nullptr; // none: no badge
    QString id{};
};

// One entry of a list section: title (and badge) over the detail on the left, the
// actions at the top right.
class Line : public QWidget {
    Q_OBJECT

public:
    explicit Line(LineProps props, QWidget *parent = nullptr);
};

// The tone of a person's state badge; personStateLabel gives its word.
VeltrinTone personStateTone(veltrin::identity::v1::PersonState state);

} // namespace quorvel::ui
