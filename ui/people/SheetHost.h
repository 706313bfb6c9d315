#pragma once

#include "kit/VeltrinSheet.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::ui {

// The panel of a sheet whose state outlives what it shows: it holds one VeltrinSheet at a
// time and is exactly as large as that sheet asks to be.
class SheetHost : public QWidget {
    Q_OBJECT

public:
    explicit SheetHost(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    // Shows `sheet` in place of the one shown so far, which is deleted.
    void show(VeltrinSheet *sheet);
    VeltrinSheet *shown() const { return m_shown; }

private:
    QPointer<VeltrinSheet> m_shown;
};

} // namespace quorvel::ui
