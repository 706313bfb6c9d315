#pragma once

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinTextController;
class VeltrinTextField;
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

struct EnrolmentPanelProps {
    QString uri{};
    // Gets the trimmed six-digit code; its failure is shown as the panel's error.
    std::function<QCoro::Task<>(QString code)> onSubmit{};
    QString submitLabel{};
};

// A new second factor: its otpauth URI as a QR code and as a typed secret, and the
// first code from the authenticator, handed to onSubmit.
class EnrolmentPanel : public QWidget {
    Q_OBJECT

public:
    using Props = EnrolmentPanelProps;

    explicit EnrolmentPanel(Props props, QWidget *parent = nullptr);

    static inline const QString codeRuleMessage =
        QStringLiteral("Enter the six digits shown in your authenticator app.");

    // Exactly six ASCII digits once trimmed.
    static bool isCode(const QString &trimmed);

private:
    QCoro::Task<> submit();
    void render();

    Props m_props;
    VeltrinTextController *m_code;
    VeltrinTextField *m_field;
    VeltrinBanner *m_error;
    VeltrinButton *m_submit;
    ScreenTasks *m_tasks;
};

} // namespace quorvel::ui
