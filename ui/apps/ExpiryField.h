#pragma once

#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"

namespace quorvel {
class VeltrinSelect;
class VeltrinTextField;
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;

// The "Expires" row: the choice of expiry and, for "On a date", the typed date. `choices`
// are those of ExpiryController::choices() that are offered.
class ExpiryField : public VeltrinFormRow {
    Q_OBJECT

public:
    explicit ExpiryField(ExpiryController &controller, QWidget *parent = nullptr);
    ExpiryField(ExpiryController &controller, VeltrinOptions<QString> choices, QWidget *parent = nullptr);

private:
    void render();

    ExpiryController &m_controller;
    VeltrinOptions<QString> m_choices;
    VeltrinSelect *m_select;
    VeltrinTextField *m_date;
};

} // namespace quorvel::ui
