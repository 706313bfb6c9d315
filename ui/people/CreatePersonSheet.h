#pragma once

#include "kit/VeltrinKept.h"
#include "kit/VeltrinOverlay.h"
#include "ui/people/SheetHost.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel {
class VeltrinBanner;
class VeltrinButton;
class VeltrinSheet;
class VeltrinTextController;
class VeltrinTextField;
namespace state {
class PeopleStore;
}
} // namespace quorvel

namespace quorvel::ui {

class ScreenTasks;

// The create-person sheet: the form; once the person exists, it closes and their initial
// password is shown once, over the window. Only its own buttons close it.
class CreatePersonSheet : public SheetHost {
    Q_OBJECT

public:
    CreatePersonSheet(std::shared_ptr<state::PeopleStore> people, VeltrinOverlayHandle sheet);

    static inline const QString usernameError =
        QStringLiteral("The user name does not fit the rule. 2 to 32 characters: a-z, 0-9, dot, underscore, "
                       "hyphen; starts with a letter or digit. It never changes and is never reused.");

    // Checks the form and creates the person; nothing while a creation is under way.
    QCoro::Task<> save();

private:
    void render();

    std::shared_ptr<state::PeopleStore> m_people;
    VeltrinOverlayHandle m_sheet;
    VeltrinTextController *m_user;
    VeltrinTextController *m_name;
    VeltrinTextController *m_note;
    ScreenTasks *m_tasks;
    bool m_created = false;

    VeltrinTextField *m_userField;
    VeltrinTextField *m_nameField;
    VeltrinTextField *m_noteField;
    VeltrinBanner *m_errorBanner;
    VeltrinButton *m_cancel;
    VeltrinButton *m_create;
};

// The initial password of a person just created; only "I have passed it on" closes it.
VeltrinSheet *createdSheet(const veltrin::identity::v1::CreatePersonResponse &created,
                           VeltrinOverlayHandle sheet);

// Opens the create-person sheet over `context`'s window; completes when it closes.
QCoro::Task<> showCreatePerson(QWidget *context, state::PeopleStore &people);

} // namespace quorvel::ui
