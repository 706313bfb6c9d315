#pragma once

#include "ui/common/Navigation.h"
#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorvel {
class VeltrinBanner;
class VeltrinKeptLayers;
class VeltrinSidebar;
class VeltrinSplitView;
} // namespace quorvel

namespace quorvel::app {

using ui::Section;

// The signed-in window: the sidebar of sections, the frozen strip and the screen
// of the current section.
class Shell : public QWidget {
    Q_OBJECT

public:
    explicit Shell(ui::ScreenContext context, QWidget *parent = nullptr);

    // The screen of `section`, made anew on every change of section, given what it needs.
    static QWidget *screenFor(Section section, const ui::ScreenContext &context);
    // The current section's screen.
    QWidget *screen() const { return m_screen; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void listenToStores();
    void retireSplit();

    ui::ScreenContext m_context;
    state::SessionController &m_controller;
    ui::Navigation &m_navigation;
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
    // While a result is open over the window, the sidebar waits with the section commands.
    QPointer<VeltrinKeptLayers> m_kept;
};

} // namespace quorvel::app
