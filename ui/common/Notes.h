#pragma once

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinLabel.h"

namespace quorvel::ui {

// Pieces of text with a fixed place and style on every screen.

// The warning placed directly under a secret that is shown only once.
class ShownOnce : public VeltrinBanner {
    Q_OBJECT

public:
    explicit ShownOnce(const QString &text, QWidget *parent = nullptr);
};

// Stands in place of the action buttons for users whose role cannot act (key "read-only-note").
class ReadOnlyNote : public VeltrinLabel {
    Q_OBJECT

public:
    explicit ReadOnlyNote(QWidget *parent = nullptr);
};

// Says that a record kept here does not change `appName` itself (key "recorded-note").
class RecordedNote : public VeltrinLabel {
    Q_OBJECT

public:
    explicit RecordedNote(const QString &appName, QWidget *parent = nullptr);
};

// The content of a section that has nothing to list.
class Hint : public VeltrinLabel {
    Q_OBJECT

public:
    explicit Hint(const QString &text, QWidget *parent = nullptr);
};

// Heads a group of FactRows.
class FormHeading : public VeltrinLabel {
    Q_OBJECT

public:
    explicit FormHeading(const QString &text, QWidget *parent = nullptr);
};

// A wrapping caption that screen readers read as it is shown.
VeltrinLabel *caption(const QString &text, const QString &id = {});

} // namespace quorvel::ui
