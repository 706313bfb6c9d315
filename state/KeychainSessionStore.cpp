/*
 * Stores one session as JSON text in the plug-in's secure storage and turns every storage error
 * into "no session" or a silent return. readAhead() may start the read early; the next read()
 * takes over that task, and write() and clear() drop it so that an answer from before them is not
 * returned.
 */
#include "state/KeychainSessionStore.h"

#include "util/PluginRegistry.h"
#include "util/SecureStorage.h"

#include <nlohmann/json.hpp>

namespace quorvel::state {

QString KeychainSessionStore::encode(const SavedSession &session)
{
    // The ordered type keeps the members as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json object;
    object["username"] = session.username.toStdString();
    object["token"] = session.token.toStdString();
    return QString::fromStdString(object.dump());
}

std::optional<SavedSession> KeychainSessionStore::decode(const QString &text)
{
    // With false as the last argument bad text gives a discarded value instead of an exception.
    // Further members of the object are ignored.
    const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto username = json.find("username");
    const auto token = json.find("token");
    if (username == json.end() || token == json.end() || !username->is_string() || !token->is_string())
        return std::nullopt;
    return SavedSession{QString::fromStdString(username->get<std::string>()),
                        QString::fromStdString(token->get<std::string>())};
}

void KeychainSessionStore::readAhead()
{
    m_ahead.emplace(readStored());
}

QCoro::Task<std::optional<SavedSession>> KeychainSessionStore::read() const
{
    if (m_ahead) {
        auto ahead = std::move(*m_ahead);
        // Moving from the optional leaves it engaged, so without the reset a second read() would
        // wait on an emptied task. With it, the second read asks the storage afresh.
        m_ahead.reset();
        co_return co_await std::move(ahead);
    }
    auto stored = readStored();
    co_return co_await std::move(stored);
}

QCoro::Task<std::optional<SavedSession>> KeychainSessionStore::readStored() const
{
    SecureStorage *storage = m_plugins.secureStorage();
    if (!storage)
        co_return std::nullopt;
    std::optional<QString> text;
    try {
        auto readCall = storage->read(sessionKey);
        text = co_await std::move(readCall);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    co_return decode(*text);
}

QCoro::Task<> KeychainSessionStore::write(SavedSession session) const
{
    m_ahead.reset();
    SecureStorage *storage = m_plugins.secureStorage();
    if (!storage)
        co_return;
    try {
        // encode() runs inside the try as well, so an exception from building the text is
        // swallowed like a failed write.
        auto writeCall = storage->write(sessionKey, encode(session));
        co_await std::move(writeCall);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> KeychainSessionStore::clear() const
{
    m_ahead.reset();
    SecureStorage *storage = m_plugins.secureStorage();
    if (!storage)
        co_return;
    try {
        auto removeCall = storage->remove(sessionKey);
        co_await std::move(removeCall);
        // Not reached when the first removal throws, as both share one try.
        auto removeCall2 = storage->remove(profileKey);
        co_await std::move(removeCall2);
    } catch (const std::exception &) {
    }
}

} // namespace quorvel::state
