#pragma once

#include "kit/VeltrinButton.h"
#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

class QScrollArea;
class QTimer;

namespace quorvel {
namespace state {
class PeopleStore;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// The selected person beside the people list: everything the server returns about them,
// and every change an identity-admin can make. A change runs one at a time: while one is
// under way the pane takes no pointer input and its button shows busy.
class PersonDetail : public QWidget {
    Q_OBJECT

public:
    explicit PersonDetail(ScreenContext context, QWidget *parent = nullptr);

    bool busy() const;

    // What was typed in the sheet of one action for one person.
    struct Draft;

private:
    struct Facts;
    using Person = veltrin::identity::v1::Person;

    state::PeopleStore &people() const;
    void scheduleRender();
    // Selection, detail and its error as one value, to tell whether they changed.
    QByteArray shownState() const;
    void render();
    QWidget *detailColumn(const veltrin::identity::v1::GetPersonResponse &detail);
    QWidget *header(const Facts &facts);

    // A change the pane offers: its button, whether it is shown for this person, and what
    // is asked before it runs, which yields the change itself with the answer bound, or
    // none when the user cancelled. Each has its row in one table, personActions(), or
    // is made for its grant, session or linked account.
    using Change = std::function<QCoro::Task<>()>;
    using Question = std::function<QCoro::Task<std::optional<Change>>(QWidget *over, const Draft &draft)>;
    enum class Place { person, actions, sessions, linked };
    struct Action {
        QString id; // of the button, and of the busy state while it runs
        QString label;
        VeltrinButtonKind kind = VeltrinButtonKind::secondary;
        bool shown = true;
        Question question{};
        Place place = Place::actions;
        bool compact = false;
    };
    std::vector<Action> personActions(const Facts &facts);
    Action revokeAction(const veltrin::identity::v1::Grant &grant);
    Action endSessionAction(const veltrin::identity::v1::Session &session);
    Action removeLinkedAction(const Person &person, int position);
    // The buttons of the table's actions shown in `place`.
    std::vector<QWidget *> buttonsIn(const std::vector<Action> &actions, Place place);

    // The sections below the header; `table` is personActions() for the person shown.
    QWidget *personSection(const Facts &facts, const std::vector<Action> &table);
    QWidget *actionsSection(const Facts &facts, const std::vector<Action> &table);
    QWidget *accessSection(const Facts &facts);
    QWidget *pendingSection(const Facts &facts);
    QWidget *sessionsSection(const Facts &facts, const std::vector<Action> &table);
    QWidget *linkedSection(const Facts &facts, const std::vector<Action> &table);
    VeltrinButton *button(const Action &action);
    // Asks the action's question, then, unless cancelled, gone or busy, runs its change;
    // a failure is reported in a dialog over the pane, and what was typed for it is kept
    // for the next sheet of that action on that person.
    QCoro::Task<> start(Action action);

    ScreenContext m_context;
    QScrollArea *m_scroll;
    QTimer *m_renderTimer;
    QTimer *m_lockTimer; // at the shown lock's end, to draw the person unlocked
    ScreenTasks *m_tasks;
    QByteArray m_shownState;
    // What was typed for a change that failed, by action id and user name.
    std::shared_ptr<std::map<QString, std::any>> m_drafts;
};

} // namespace quorvel::ui
