#pragma once

#include "kit/KitAccessible.h"
#include <QCoroTask>
#include <QWidget>

namespace quorvel {

class VeltrinButton;

// A platform-style alert: title, message and one default action "OK" (key "dialog-ok").
class VeltrinAlert : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    VeltrinAlert(const QString &title, const QString &message, std::function<void()> onOk,
                 QWidget *parent = nullptr);
    QSize sizeHint() const override;
    const QString &title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onOk;
    QString m_title;
};

class VeltrinOverlay;

// The layer of an alert, not yet shown.
VeltrinOverlay *veltrinDialogLayer(const QString &message, const QString &title);

// Shows the alert over the window; yields once "OK" closed it. The barrier does not close it.
QCoro::Task<> showVeltrinDialog(QWidget *context, QString message, QString title);

} // namespace quorvel
