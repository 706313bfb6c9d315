#pragma once

#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QMenu;
class QMenuBar;

namespace quorvel {
class VeltrinNavigatorKey;
namespace state {
class SessionController;
}
} // namespace quorvel

namespace quorvel::ui {
class AppCommands;
class Navigation;
} // namespace quorvel::ui

namespace quorvel::app {

class ApprovalNotices;

using ui::AppCommands;
using ui::Navigation;

// The window's native menu bar, described anew from the session, the navigation
// and the bound commands whenever one of them changes. Holds the navigator below it.
class AccessMenuBar : public QWidget {
    Q_OBJECT

public:
    AccessMenuBar(std::shared_ptr<VeltrinNavigatorKey> navigatorKey, QWidget *child,
                  ui::ScreenContext context, ApprovalNotices &notices, QWidget *parent = nullptr);

    QMenuBar *bar() const { return m_bar; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void addApplicationMenu(bool signedIn);
    void addFileMenu();
    void addViewMenu();
    void addWindowMenu();
    QMenu *addMenu(const QString &title);
    // "Go to…": the sections, the enabled menu commands and people, over the current screen.
    QCoro::Task<> openPalette();
    // Signs out once a page that would lose work agreed.
    QCoro::Task<> signOut();
    // Closes the window once a page that would lose work agreed.
    QCoro::Task<> closeWhenAllowed();
    void runCommand(const QString &id);

    std::shared_ptr<VeltrinNavigatorKey> m_navigatorKey;
    ui::ScreenContext m_context;
    state::SessionController &m_controller;
    Navigation &m_navigation;
    AppCommands &m_commands;
    ApprovalNotices &m_notices;
    QMenuBar *m_bar;
    // The window whose full-screen state the View menu shows.
    QPointer<QWidget> m_window;
    bool m_paletteOpen = false;
    // Set while closing after the page agreed, so the close is not asked about again.
    bool m_leaveAgreed = false;
};

} // namespace quorvel::app
