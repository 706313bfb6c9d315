#pragma once

#include <QString>

#include <functional>

namespace quorvel {

struct Notice {
    QString title{};
    QString body{};
};

// The platform's desktop notifications, provided by the host as a plug-in.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Posts `notice`, in place of the one posted earlier under the same `key` if it is still
    // shown; `onActivated` runs when the person clicks it. Where the platform has no
    // notification service nothing is shown, and nothing else happens.
    virtual void post(const QString &key, const Notice &notice, std::function<void()> onActivated) = 0;
};

} // namespace quorvel
