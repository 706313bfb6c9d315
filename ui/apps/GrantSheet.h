#pragma once

#include "ui/apps/GrantChange.h"
#include "ui/common/ScreenContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvel {
class Clock;
class VeltrinBanner;
class VeltrinButton;
class VeltrinPicker;
class VeltrinSelect;
class VeltrinSheet;
class VeltrinTextController;
class VeltrinTextField;
namespace state {
class AppsStore;
class PeopleStore;
} // namespace state
} // namespace quorvel

namespace quorvel::ui {

class ExpiryController;
class ScreenTasks;

// A person the sheet offers, found by either name.
struct GrantCandidate {
    QString username;
    QString displayName{};
};

struct GrantSheetOptions {
    std::vector<GrantCandidate> candidates{}; // offered when no person is fixed
    std::optional<QString> username{};        // the person, fixed
    // For many people at once ("For 12 people"): the sheet sends nothing and asks for no
    // reason; it hands the grant chosen to `chosen` and closes.
    QString forMany{};
    std::function<void(veltrin::identity::v1::GrantSpec)> chosen{};
};

// Gives a person a role in an application. A privileged role goes to the server all the
// same; the server makes it an approval request, which the sheet hands back.
class GrantSheet : public QWidget {
    Q_OBJECT

public:
    GrantSheet(state::AppsStore &apps, state::PeopleStore &people, const Clock &clock,
               GrantSheetOptions options, GrantChangeSheet handle, QWidget *parent = nullptr);

    static inline const QString choiceMessage = QStringLiteral("Choose a person, an app and a role.");
    static inline const QString reasonMessage =
        QStringLiteral("Say why the person needs it. The reason is kept with the grant.");

    QSize sizeHint() const override;

private:
    void render();
    QCoro::Task<> save();

    state::AppsStore &m_apps;
    state::PeopleStore &m_people;
    const Clock &m_clock;
    GrantSheetOptions m_options;
    GrantChangeSheet m_handle;
    std::optional<QString> m_person;
    std::optional<QString> m_app;
    std::optional<QString> m_role;
    VeltrinTextController *m_reason;
    VeltrinTextController *m_operator;
    ExpiryController *m_expiry;
    ScreenTasks *m_tasks;

    VeltrinSheet *m_sheet;
    VeltrinPicker *m_personPicker = nullptr;
    VeltrinSelect *m_appSelect;
    VeltrinSelect *m_roleSelect;
    QWidget *m_help;
    VeltrinBanner *m_secondPerson;
    QWidget *m_incompatible;
    QWidget *m_operatorRow;
    QWidget *m_recordedBox;
    QPointer<QWidget> m_recorded;
    QString m_recordedFor;
    VeltrinBanner *m_error;
    VeltrinButton *m_save;
};

// Opens the grant sheet over `opener`, a screen made with `context`; completes when it
// closes, after the approval request (if the server made one) was shown over `opener`.
QCoro::Task<> showGrantSheet(QWidget *opener, ScreenContext context, GrantSheetOptions options = {});

// The grant sheet for many people (`forMany` names them): the app, role, operator and
// expiry chosen, under the same rules; none when cancelled.
QCoro::Task<std::optional<veltrin::identity::v1::GrantSpec>>
chooseGrant(QWidget *opener, ScreenContext context, QString forMany);

} // namespace quorvel::ui
