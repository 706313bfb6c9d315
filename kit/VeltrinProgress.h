#pragma once

#include "kit/KitAccessible.h"

#include <QWidget>

namespace quorvel {

struct VeltrinProgressProps {
    int done = 0;
    int total = 0; // 0: nothing to count yet, drawn empty
};

// How far a long piece of work has come: a thin track filled to done / total. Screen
// readers hear a progress bar with its value; its name is what the work is.
class VeltrinProgress : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinProgressProps;

    explicit VeltrinProgress(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
};

} // namespace quorvel
