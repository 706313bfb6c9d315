#pragma once

#include "app/Navigation.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorvel {
class VeltrinBanner;
class VeltrinSidebar;
class VeltrinSplitView;
namespace state {
class SessionController;
class WorkspaceScope;
} // namespace state
} // namespace quorvel

namespace quorvel::app {

// The signed-in window: the sidebar of sections, the frozen strip and the screen
// of the current section.
class Shell : public QWidget {
    Q_OBJECT

public:
    Shell(state::SessionController &controller, Navigation &navigation, state::WorkspaceScope &scope,
          QWidget *parent = nullptr);

    // The screen of `section`, made anew on every change of section.
    static QWidget *screenFor(Section section);

private:
    void render();
    void listenToStores();

    state::SessionController &m_controller;
    Navigation &m_navigation;
    state::WorkspaceScope &m_scope;
    QList<QMetaObject::Connection> m_storeConnections;

    QPointer<VeltrinSplitView> m_split;
    QPointer<VeltrinSidebar> m_sidebar;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    const void *m_footerFor = nullptr;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_contentColumn = nullptr;
    VeltrinBanner *m_frozen = nullptr;
    QPointer<QWidget> m_screen;
    std::optional<Section> m_screenFor;
};

} // namespace quorvel::app
