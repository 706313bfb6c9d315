#pragma once

#include "util/Notifier.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace quorvel::host {

// Notifications through the system's user notifications (macOS). Until the user allows
// them, or once they refuse, a post shows nothing and nothing else happens.
class UserNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    explicit UserNotifier(QObject *parent = nullptr);
    ~UserNotifier() override;

    void post(const QString &key, const Notice &notice, std::function<void()> onActivated) override;

    // The system reports a click on the notice posted under `key`; runs on the UI thread.
    void activated(const QString &key);

private:
    struct Bridge;
    std::unique_ptr<Bridge> m_bridge;
    QHash<QString, std::function<void()>> m_onActivated;
};

} // namespace quorvel::host
