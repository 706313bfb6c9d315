#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace quorvel {

// Where the main window was left: its frame (the content, without the platform's
// decoration), the name of the screen it was on, and whether it filled that screen.
struct WindowFrame {
    QRect geometry{};
    QString screen{};
    bool maximized = false;

    bool operator==(const WindowFrame &) const = default;
};

// The platform's own settings store for the app, provided by the host as a plug-in. It
// keeps the main window's frame and the window's own choices between runs, and no data of
// the directory.
class WindowStateStore {
public:
    virtual ~WindowStateStore() = default;

    // The frame saved last; none on a first launch or when what is stored cannot be one.
    virtual std::optional<WindowFrame> load() const = 0;
    virtual void save(const WindowFrame &frame) = 0;

    // Whether a request that awaits the user is told by a desktop notification; yes until
    // the user says otherwise.
    virtual bool notifiesApprovals() const = 0;
    virtual void setNotifiesApprovals(bool notify) = 0;
};

} // namespace quorvel
