#pragma once

#include "ui/common/SheetHandle.h"
#include "ui/people/SheetHost.h"

#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

struct PersonEdit {
    QString displayName;
    QString note;
};

// A new full name and note for a person, starting from the record or from `draft`, what was
// saved in an attempt that failed. It only collects them; the caller sends them.
class EditPersonSheet : public SheetHost {
    Q_OBJECT

public:
    EditPersonSheet(const veltrin::identity::v1::Person &person, SheetHandle<PersonEdit> sheet,
                    std::optional<PersonEdit> draft = std::nullopt);

    // Closes with the trimmed texts, or stays open with the error when the name does not fit.
    void save();

private:
    SheetHandle<PersonEdit> m_sheet;
    VeltrinTextController *m_name;
    VeltrinTextController *m_note;
    VeltrinBanner *m_error;
};

// The edit as the user saved it; none when cancelled or dismissed.
QCoro::Task<std::optional<PersonEdit>> showEditSheet(QWidget *context, veltrin::identity::v1::Person person,
                                                     std::optional<PersonEdit> draft = std::nullopt);

} // namespace quorvel::ui
