#pragma once

#include "kit/VeltrinSection.h"

namespace quorvel {
class VeltrinSelect;
class VeltrinTextField;
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;

// The "Expires" row: the choice of expiry and, for "On a date", the typed date.
class ExpiryField : public VeltrinFormRow {
    Q_OBJECT

public:
    explicit ExpiryField(ExpiryController &controller, QWidget *parent = nullptr);

private:
    void render();

    ExpiryController &m_controller;
    VeltrinSelect *m_select;
    VeltrinTextField *m_date;
};

} // namespace quorvel::ui
