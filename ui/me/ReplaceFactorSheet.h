#pragma once

#include "kit/VeltrinOverlay.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinSheet;
class VeltrinTextController;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// The signed-in user proves the current second factor, gets a new one as an otpauth URI
// (QR code and secret) and confirms it with its first code. Until then the old one works.
class ReplaceFactorSheet : public QWidget {
    Q_OBJECT

public:
    ReplaceFactorSheet(state::SessionController &controller, VeltrinOverlayHandle handle,
                       QWidget *parent = nullptr);

    static inline const QString codeMessage =
        QStringLiteral("Enter the six digits from your current authenticator.");

    QSize sizeHint() const override;

private:
    enum class Step { current, enrol, done };
    Step step() const;
    void render();
    void showStep();
    QCoro::Task<> begin();
    QCoro::Task<> confirm(QString code);

    state::SessionController &m_controller;
    VeltrinOverlayHandle m_handle;
    VeltrinTextController *m_current;
    std::optional<QString> m_uri;
    ScreenTasks *m_tasks;
    bool m_done = false;
    std::optional<Step> m_shown;
    QPointer<VeltrinSheet> m_sheet;
    VeltrinBanner *m_errorBanner = nullptr;
    VeltrinButton *m_begin = nullptr;
};

// Opens the replace-factor sheet over `context`, which a click outside does not close;
// completes when it closes. Does nothing when nobody is signed in.
QCoro::Task<> replaceFactor(QWidget *context, state::SessionController &controller);

} // namespace quorvel::ui
