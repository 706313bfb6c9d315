#pragma once

#include "ui/common/ScreenContext.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quorvel {
class VeltrinButton;
class VeltrinNavBar;
namespace state {
class MeStore;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;
class ScrollingList;

// Every user's own page: account, access, pending requests, sessions and timeline.
class MeScreen : public QWidget {
    Q_OBJECT

public:
    explicit MeScreen(ScreenContext context, QWidget *parent = nullptr);

    // "1 other session ended. This one stays." / "3 other sessions ended. This one stays."
    static QString endedText(int count);

private:
    state::MeStore &store() const;
    void render();
    QCoro::Task<> endSession(QString id);
    QCoro::Task<> endOthers();

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    ScrollingList *m_list;
    // Sessions being ended, so that a second press sends nothing.
    QSet<QString> m_ending;
    bool m_endingOthers = false;
};

} // namespace quorvel::ui
