#pragma once

#include "kit/VeltrinLabel.h"
#include "ui/audit/FieldChanges.h"
#include "ui/common/ScrollingList.h"

#include <functional>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

// One audit entry in full: its facts, what changed field by field, and the record before
// and after the change as the server sent them.
class EntryDetail : public ScrollingList {
    Q_OBJECT

public:
    // `onOpen` opens the person the entry is about (offered only when it names one).
    EntryDetail(const veltrin::identity::v1::AuditEntry &entry, std::function<void()> onOpen,
                QWidget *parent = nullptr);
};

// One line of the change list ("change-" + path): the kind of change as a badge in its tone,
// the field's path, and the old and new values in the danger and success tones, each cut to
// its place. Its text, which screen readers read as one piece, is the sentence.
class ChangeLine : public VeltrinLabel {
    Q_OBJECT

public:
    explicit ChangeLine(FieldChange change, QWidget *parent = nullptr);

    // "status changed from "active" to "disabled"."
    static QString sentence(const FieldChange &change);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FieldChange m_change;
};

} // namespace quorvel::ui
