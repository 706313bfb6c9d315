/*
 * Declares a widget that keeps a screen context of its own, pointers to its child parts and one
 * busy flag, and draws through render().
 */
#pragma once

#include "ui/common/ScreenContext.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinEmpty;
class VeltrinNavBar;
namespace state {
class SystemStore;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;
class ScrollingList;

// The identity service's status, its warnings, and the emergency freeze for identity-admins.
class SystemScreen : public QWidget {
    Q_OBJECT

public:
    explicit SystemScreen(ScreenContext context, QWidget *parent = nullptr);

private:
    state::SystemStore &store() const;
    void render();
    // As a coroutine this can suspend while the event loop runs on, so members may have changed by
    // the time it resumes.
    QCoro::Task<> freeze();

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    VeltrinBanner *m_loadError;
    VeltrinEmpty *m_loading;
    ScrollingList *m_list;
    bool m_freezing = false;
};

} // namespace quorvel::ui
