#pragma once

#include "ui/common/SheetHandle.h"
#include "ui/people/SheetHost.h"

#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinSelect;
class VeltrinFormRow;
class VeltrinTextController;
} // namespace quorvel

namespace quorvel::ui {

// Records an account a person holds in a store the identity server does not control, so
// that offboarding can list it. It only collects the entry; the caller sends the list.
class LinkedAccountSheet : public SheetHost {
    Q_OBJECT

public:
    // Starts empty, or from `draft`, the entry of an attempt that failed.
    explicit LinkedAccountSheet(
        SheetHandle<veltrin::identity::v1::LinkedAccount> sheet,
        const std::optional<veltrin::identity::v1::LinkedAccount> &draft = std::nullopt);

    // Closes with the new entry, or stays open with the error when no account is named.
    void save();

private:
    void render();

    SheetHandle<veltrin::identity::v1::LinkedAccount> m_sheet;
    veltrin::identity::v1::LinkedStore m_store = veltrin::identity::v1::LINKED_STORE_CONSOLE;
    VeltrinTextController *m_id;
    VeltrinTextController *m_operator;
    VeltrinTextController *m_note;
    QString m_error;

    VeltrinSelect *m_storeSelect;
    VeltrinFormRow *m_idRow;
    QWidget *m_operatorRow;
    VeltrinBanner *m_errorBanner;
};

// The entry as the user added it (without who added it and when); none when cancelled.
QCoro::Task<std::optional<veltrin::identity::v1::LinkedAccount>>
showLinkedSheet(QWidget *context, std::optional<veltrin::identity::v1::LinkedAccount> draft = std::nullopt);

} // namespace quorvel::ui
