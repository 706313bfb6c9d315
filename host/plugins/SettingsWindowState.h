#pragma once

#include "util/WindowState.h"

namespace quorvel::host {

// The window's frame in the platform's settings for the app (QSettings in its native format:
// the app's preferences on macOS, its configuration file on Linux), named after the bundle
// identifier: "com.veltrin.quorvel" is kept as organisation "veltrin.com", application
// "quorvel".
class SettingsWindowState final : public WindowStateStore {
public:
    explicit SettingsWindowState(const QString &bundleId);

    std::optional<WindowFrame> load() const override;
    void save(const WindowFrame &frame) override;
    bool notifiesApprovals() const override;
    void setNotifiesApprovals(bool notify) override;

private:
    QString m_organization;
    QString m_application;
};

} // namespace quorvel::host
