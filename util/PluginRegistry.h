#pragma once

#include <memory>

namespace quorvel {

class FileSelector;
class Notifier;
class SecureStorage;
class WindowStateStore;

// The host's platform plug-ins. The host registers them at start; tests
// register fakes. A plug-in that was never registered is absent (null).
class PluginRegistry {
public:
    void registerSecureStorage(std::shared_ptr<SecureStorage> storage)
    {
        m_secureStorage = std::move(storage);
    }
    void registerFileSelector(std::shared_ptr<FileSelector> selector)
    {
        m_fileSelector = std::move(selector);
    }

    void registerWindowState(std::shared_ptr<WindowStateStore> store) { m_windowState = std::move(store); }
    void registerNotifier(std::shared_ptr<Notifier> notifier) { m_notifier = std::move(notifier); }

    SecureStorage *secureStorage() const { return m_secureStorage.get(); }
    FileSelector *fileSelector() const { return m_fileSelector.get(); }
    WindowStateStore *windowState() const { return m_windowState.get(); }
    Notifier *notifier() const { return m_notifier.get(); }

private:
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<FileSelector> m_fileSelector;
    std::shared_ptr<WindowStateStore> m_windowState;
    std::shared_ptr<Notifier> m_notifier;
};

} // namespace quorvel
