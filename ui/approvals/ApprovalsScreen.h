#pragma once

#include "state/ApprovalsStore.h"
#include "ui/common/ScreenContext.h"
#include "ui/common/Sheets.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinButton;
class VeltrinEmpty;
class VeltrinLabel;
class VeltrinNavBar;
class VeltrinSegmented;
} // namespace quorvel

namespace quorvel::ui {

class FilterBar;
class ScreenTasks;
class ScrollingList;

// The four-eyes requests: identity-admins approve or reject them, whoever asked cancels them.
class ApprovalsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalsScreen(ScreenContext context, QWidget *parent = nullptr);

    static inline const QString explanation =
        QStringLiteral("Giving more access needs a second person: a different identity-admin approves. The "
                       "person who asked, "
                       "the person it is for, and the people who created either of them cannot approve. "
                       "Requests expire after "
                       "72 hours.");

private:
    state::ApprovalsStore &store() const;
    void render();
    void reload();
    // Scrolls to the request Navigation asks for and focuses its card, once it is listed;
    // drops the ask when a load after it does not list it.
    void showAskedRequest();

    // The context panel of one card, kept by request id so that it outlives a card made again.
    struct ContextState {
        bool open = false;
        bool reading = false;
        std::optional<state::PersonContext> facts;
        std::optional<api::ApiError> error;
        // The store's count of live events about the person when the read started.
        int readAt = -1;
        // Changes whenever the panel would look different.
        int version = 0;
    };
    const ContextState *contextFor(const veltrin::identity::v1::ApprovalRequest &request);
    void toggleContext(const veltrin::identity::v1::ApprovalRequest &request);
    QCoro::Task<> readContext(veltrin::identity::v1::ApprovalRequest request);
    QWidget *contextPanel(const veltrin::identity::v1::ApprovalRequest &request, const ContextState &context);
    void approve(const veltrin::identity::v1::ApprovalRequest &request);
    void reject(const veltrin::identity::v1::ApprovalRequest &request);
    void cancel(const veltrin::identity::v1::ApprovalRequest &request);
    // What the reason sheet asks before a decision, and the store's operation that sends it.
    struct Question {
        ReasonQuestion words;
        QCoro::Task<> (state::ApprovalsStore::*verdict)(QString id, QString words);
    };
    // Asks, then sends the decision unless the user cancelled or it is already on its way.
    QCoro::Task<> decide(QString id, Question question);

    ScreenContext m_context;
    ScreenTasks *m_tasks;
    VeltrinNavBar *m_bar;
    VeltrinButton *m_refresh;
    FilterBar *m_viewBar;
    VeltrinSegmented *m_view;
    VeltrinEmpty *m_loading;
    ScrollingList *m_list;
    VeltrinLabel *m_intro;
    bool m_showClosed = false;
    // The request asked for, and whether a load has run since it was asked.
    std::optional<QString> m_asked;
    bool m_askedReadAgain = false;
    bool m_firstLoadStarted = false;
    // The requests whose decision is being sent; each card shows its own as busy.
    QSet<QString> m_running;
    // The cards on the list by request id, with what each was made from.
    struct CachedCard {
        QPointer<QWidget> card;
        std::string signature;
        bool running = false;
        QString me;
        bool isAdmin = false;
        int contextVersion = 0;
    };
    QHash<QString, CachedCard> m_cards;
    QHash<QString, ContextState> m_contexts;
};

} // namespace quorvel::ui
