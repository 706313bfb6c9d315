#pragma once

#include "update/screens/UpdatePalette.h"

#include <QAbstractButton>

#include <functional>

namespace quorvel::update {

// The update screens' button: primary (accent fill, white label) or plain (surface fill,
// border). Without an action it is drawn faded and takes no clicks.
class UpdateButton : public QAbstractButton {
    Q_OBJECT

public:
    UpdateButton(const QString &label, const char *key, bool primary, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    void setColours(const UpdatePalette &palette);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_primary;
    UpdatePalette m_palette = UpdatePalette::current();
    std::function<void()> m_action;
};

} // namespace quorvel::update
