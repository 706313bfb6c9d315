/*
 * Keeps the signed-in window in step with the session, the navigation and two stores by running
 * one method, render(), on every change of them. render() builds the split view once, then passes
 * it fresh properties, and replaces the section's screen only when the section differs from the
 * one shown. When the session has no workspace, retireSplit() takes the whole view down and resets
 * the fields that make the next render() build it again. Stores belong to the current scope, so
 * listenToStores() must run again before rendering when the scope changes.
 */
#include "app/Shell.h"

#include "app/Footer.h"
#include "kit/VeltrinApp.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinKept.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSidebar.h"
#include "kit/VeltrinSplit.h"
#include "state/ApprovalsStore.h"
#include "state/SessionController.h"
#include "state/SystemStore.h"
#include "state/Workspace.h"
#include "state/WorkspaceScope.h"
#include "ui/approvals/ApprovalsScreen.h"
#include "ui/apps/AppsScreen.h"
#include "ui/audit/AuditScreen.h"
#include "ui/me/MeScreen.h"
#include "ui/people/PeopleScreen.h"
#include "ui/system/SystemScreen.h"

#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::app {

Shell::Shell(ui::ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(context.controller), m_navigation(context.navigation),
      m_scope(context.scope)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_controller, &state::SessionController::changed, this, &Shell::render);
    connect(&m_navigation, &ui::Navigation::changed, this, &Shell::render);
    connect(&m_scope, &state::WorkspaceScope::changed, this, [this] {
        listenToStores();
        render();
    });
    listenToStores();
    render();
}

// The lookup is repeated on each show until the kept layers are found. From then on m_kept is set
// and the early return keeps holdingChanged from being connected twice.
void Shell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_kept)
        return;
    m_kept = VeltrinKeptLayers::of(VeltrinNavigator::of(this));
    if (!m_kept)
        return;
    connect(m_kept, &VeltrinKeptLayers::holdingChanged, this, &Shell::render);
    render();
}

// The old connections go first: if the scope hands out the same store again, each change would
// otherwise run render() once more than before.
void Shell::listenToStores()
{
    for (const auto &connection : m_storeConnections)
        disconnect(connection);
    m_storeConnections = {
        connect(&m_scope.store<state::ApprovalsStore>(), &state::BaseStore::changed, this, &Shell::render),
        connect(&m_scope.store<state::SystemStore>(), &state::BaseStore::changed, this, &Shell::render),
    };
}

// The widget is returned without a parent. render() gives it one by adding it to the content
// column.
QWidget *Shell::screenFor(Section section, const ui::ScreenContext &context)
{
    switch (section) {
    case Section::people:
        return new ui::PeopleScreen(context);
    case Section::apps:
        return new ui::AppsScreen(context);
    case Section::approvals:
        return new ui::ApprovalsScreen(context);
    case Section::audit:
        return new ui::AuditScreen(context);
    case Section::me:
        return new ui::MeScreen(context);
    case Section::system:
        return new ui::SystemScreen(context);
    default:
        break;
    }
    // Each section's own screen replaces its plain frame when it is built.
    return new VeltrinScaffold(
        {.navBar = new VeltrinNavBar({.title = sectionLabel(section)}), .bodyContent = new QWidget});
}

void Shell::render()
{
    auto *workspace = m_controller.workspace();
    if (!workspace) {
        retireSplit();
        return;
    }

    const auto sections = ui::sectionsFor(m_controller.permissions());
    // A section the permissions do not include falls back to the first allowed one: with people
    // and me allowed and audit chosen, people is shown. The navigation keeps its own value, so
    // audit returns if the permission does. front() needs at least one section.
    const Section current = std::ranges::find(sections, m_navigation.section()) != sections.end()
                                ? m_navigation.section()
                                : sections.front();
    const auto &approvals = m_scope.store<state::ApprovalsStore>();
    // An unloaded store counts as 0, and 0 gives an empty badge text. Three pending requests give
    // "3".
    const auto pending = approvals.loaded() ? approvals.pending().size() : 0;

    std::vector<VeltrinSidebarItem> items;
    for (Section section : sections)
        items.push_back(
            {.id = sectionName(section),
             .label = sectionLabel(section),
             .icon = sectionGlyph(section),
             .badge = section == Section::approvals && pending > 0 ? QString::number(pending) : QString()});

    // Built on the first render with a workspace and again after retireSplit(). m_contentColumn
    // and m_frozen are plain pointers into this tree, so use them only below this block.
    if (!m_split) {
        m_sidebar = new VeltrinSidebar;
        m_header = new QWidget;
        m_header->setFixedHeight(14);
        m_content = new QWidget;
        m_contentColumn = new QVBoxLayout(m_content);
        m_contentColumn->setContentsMargins(0, 0, 0, 0);
        m_contentColumn->setSpacing(0);
        m_frozen = new VeltrinBanner(
            {.text = QStringLiteral("The service is frozen: nothing that gives access can change."),
             .tone = VeltrinTone::danger});
        m_frozen->setObjectName(QStringLiteral("frozen-strip"));
        auto *strip = new QWidget;
        strip->setObjectName(QStringLiteral("frozen-strip-box"));
        auto *stripLayout = new QVBoxLayout(strip);
        stripLayout->setContentsMargins(8, 8, 8, 8);
        stripLayout->addWidget(m_frozen);
        m_contentColumn->addWidget(strip);
        m_split = new VeltrinSplitView({.sidebar = m_sidebar, .content = m_content});
        layout()->addWidget(m_split);
    }
    // The footer takes its workspace by reference at construction, so another workspace needs
    // another footer. m_footerFor serves for comparison alone and is not dereferenced.
    if (m_footerFor != workspace) {
        m_footerFor = workspace;
        m_footer = new Footer(*workspace, m_controller);
    }
    m_sidebar->setEnabled(!m_kept || !m_kept->holding());
    m_sidebar->setProps({.items = items,
                         .selectedId = sectionName(current),
                         .onSelect =
                             [this](const QString &id) {
                                 // Choosing a row changes just the navigation, whose changed
                                 // signal brings render() back to swap the screen. An id that
                                 // names no section is ignored.
                                 if (auto section = ui::sectionNamed(id))
                                     m_navigation.go(*section);
                             },
                         .header = m_header,
                         .footer = m_footer});

    const bool frozen = m_scope.store<state::SystemStore>().frozen();
    // Hides the box around the banner, not the banner alone, so its 8-pixel margins leave no gap
    // when the service is not frozen.
    m_frozen->parentWidget()->setVisible(frozen);
    // m_screenFor is empty at first, so the first render makes a screen. Later renders for the
    // same section, such as a new badge count, keep the screen and what the user has entered in
    // it.
    if (m_screenFor != current) {
        m_screenFor = current;
        // Its sheets, dialogs and menus close with it.
        if (m_screen)
            ui::retireScreen(m_screen, m_context);
        m_screen = screenFor(current, m_context);
        VeltrinNavigator::markScreen(m_screen);
        // The stretch of 1 gives the screen the height that the frozen strip leaves over.
        m_contentColumn->addWidget(m_screen, 1);
    }
    m_split->setProps({.sidebar = m_sidebar,
                       .content = m_content,
                       .showSidebar = m_navigation.sidebarVisible(),
                       .sidebarWidth = 200});
}

// Does nothing when no split exists, so render() can call it on every change without a workspace.
void Shell::retireSplit()
{
    if (!m_split)
        return;
    // The section's screen may be inside one of its own handlers right now.
    ui::retireScreen(m_split, m_context);
    // Cleared by hand, since a QPointer turns null only once its widget is destroyed. Left set,
    // they would let the next render() reuse the retired view.
    m_split = nullptr;
    m_screen = nullptr;
    m_footerFor = nullptr;
    m_screenFor.reset();
}

} // namespace quorvel::app
