#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel {
class PluginRegistry;
}

namespace quorvel::state {

// The one remembered session: whose it is and its bearer token.
struct SavedSession {
    QString username;
    QString token;

    bool operator==(const SavedSession &) const = default;
};

// Keeps the SavedSession in the host's secure-storage plug-in. Nothing here
// ever fails towards its caller: an unavailable or unreadable store means "no
// saved session", a failed write means the session is not remembered.
class KeychainSessionStore {
public:
    explicit KeychainSessionStore(const PluginRegistry &plugins) : m_plugins(plugins) {}

    static inline const QString sessionKey = QStringLiteral("session.v1");
    static inline const QString profileKey = QStringLiteral("profile.v1");

    // None when nothing is stored, the store is unavailable, or the stored text
    // is not an object with the string members "username" and "token". An
    // undecodable value stays where it is until the next write or clear.
    QCoro::Task<std::optional<SavedSession>> read() const;
    // Starts a read whose answer the next read() takes, so that the platform's store
    // (a D-Bus service to start, on some systems) answers while the window is built.
    // A write or clear in between drops it.
    void readAhead();
    QCoro::Task<> write(SavedSession session) const;
    // Deletes the session, then the profile key of earlier versions; stops at
    // the first deletion that fails.
    QCoro::Task<> clear() const;

    // The stored text: compact JSON, "username" before "token".
    static QString encode(const SavedSession &session);
    static std::optional<SavedSession> decode(const QString &text);

private:
    QCoro::Task<std::optional<SavedSession>> readStored() const;

    const PluginRegistry &m_plugins;
    mutable std::optional<QCoro::Task<std::optional<SavedSession>>> m_ahead;
};

} // namespace quorvel::state
