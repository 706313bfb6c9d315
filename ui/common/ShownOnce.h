#pragma once

#include "kit/VeltrinBadge.h"

namespace quorvel::ui {

// The warning placed directly under a secret that is shown only once.
class ShownOnce : public VeltrinBanner {
    Q_OBJECT

public:
    explicit ShownOnce(const QString &text, QWidget *parent = nullptr)
        : VeltrinBanner({.text = text, .tone = VeltrinTone::warning}, parent)
    {
    }
};

} // namespace quorvel::ui
