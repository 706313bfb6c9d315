#pragma once

#include "ui/common/ScreenContext.h"
#include "ui/common/Sheets.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

class QScrollArea;
class QTimer;

namespace quorvel {
class VeltrinButton;
namespace state {
class PeopleStore;
}
} // namespace quorvel

namespace quorvel::ui {

// The selected person beside the people list: everything the server returns about them,
// and every change an identity-admin can make. A change runs one at a time: while one is
// under way the pane takes no pointer input and its button shows busy.
class PersonDetail : public QWidget {
    Q_OBJECT

public:
    explicit PersonDetail(ScreenContext context, QWidget *parent = nullptr);

    bool busy() const { return m_busy.has_value(); }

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
    QWidget *personSection(const Facts &facts);
    QWidget *actionsSection(const Facts &facts);
    QWidget *accessSection(const Facts &facts);
    QWidget *pendingSection(const Facts &facts);
    QWidget *sessionsSection(const Facts &facts);
    QWidget *linkedSection(const Facts &facts);
    // A button of a change; it shows busy while that change runs.
    VeltrinButton *actionButton(const QString &id, const QString &label, int kind, bool compact,
                                std::function<void()> onPressed);

    // Asks with `asking`, then, unless cancelled, gone or busy, runs `act` with the answer.
    template <typename Answer>
    QCoro::Task<> change(QString id, QCoro::Task<std::optional<Answer>> asking,
                         std::function<QCoro::Task<>(Answer)> act);
    // A question with a reason, and the change it leads to.
    struct Question {
        QString id; // of the button that asks
        QString action;
        QString message;
        QString title;
        ReasonOptions options{};
    };
    QCoro::Task<> withReason(Question question, std::function<QCoro::Task<>(QString)> act);
    // Runs `act` under the busy flag and reports its failure; nothing when already busy.
    QCoro::Task<> run(QString id, std::function<QCoro::Task<>()> act);
    void setBusy(std::optional<QString> id);

    QCoro::Task<> resetPassword(Person person);
    QCoro::Task<> resetSecondFactor(Person person, bool privileged);
    QCoro::Task<> unlock(Person person);
    QCoro::Task<> disable(Person person);
    QCoro::Task<> enable(Person person);
    QCoro::Task<> offboard(Person person);
    QCoro::Task<> edit(Person person);
    QCoro::Task<> revoke(veltrin::identity::v1::Grant grant);
    QCoro::Task<> endSession(veltrin::identity::v1::Session session);
    QCoro::Task<> endAllSessions(Person person);
    QCoro::Task<> addLinked(Person person);
    QCoro::Task<> removeLinked(Person person, int position);

    ScreenContext m_context;
    QScrollArea *m_scroll;
    QTimer *m_renderTimer;
    // The id of the button whose change is under way; none when idle.
    std::optional<QString> m_busy;
    QByteArray m_shownState;
};

} // namespace quorvel::ui
