/*
 * Asks for a user name, full name and note, has the people store create the person, and shows the
 * initial password from the answer in a second sheet. The typed text lives in controllers, while
 * render() sets the fields and buttons again from the busy and error state of m_tasks. save()
 * checks the text, sends the request through m_tasks and, on success, closes the form before the
 * password sheet opens. showCreatePerson opens the form and hands it a share of the store.
 */
#include "ui/people/CreatePersonSheet.h"

#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "state/PeopleStore.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/SecretBox.h"
#include "ui/people/PeopleRules.h"

namespace quorvel::ui {

namespace v1 = veltrin::identity::v1;

CreatePersonSheet::CreatePersonSheet(std::shared_ptr<state::PeopleStore> people, VeltrinOverlayHandle sheet)
    : m_people(std::move(people)), m_sheet(std::move(sheet)), m_user(new VeltrinTextController({}, this)),
      m_name(new VeltrinTextController({}, this)), m_note(new VeltrinTextController({}, this)),
      m_tasks(new ScreenTasks(this))
{
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    // The fields and buttons are made bare here; render() gives them their controllers, labels and
    // handlers.
    m_userField = new VeltrinTextField;
    m_userField->setObjectName(QStringLiteral("create-user"));
    m_nameField = new VeltrinTextField;
    m_nameField->setObjectName(QStringLiteral("create-name"));
    m_noteField = new VeltrinTextField;
    m_noteField->setObjectName(QStringLiteral("create-note"));
    column->addWidget(new VeltrinFormRow({.label = QStringLiteral("User name"),
                                          .field = m_userField,
                                          .help = usernameRuleText,
                                          .labelWidth = 100}));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Full name"), .field = m_nameField, .labelWidth = 100}));
    column->addWidget(
        new VeltrinFormRow({.label = QStringLiteral("Note"),
                            .field = m_noteField,
                            .help = QStringLiteral("Department, reason for access. Only admins see it."),
                            .labelWidth = 100}));
    m_errorBanner = new VeltrinBanner({.tone = VeltrinTone::danger});
    m_errorBanner->setObjectName(QStringLiteral("create-error"));
    column->addWidget(m_errorBanner);

    m_cancel = new VeltrinButton;
    m_cancel->setObjectName(QStringLiteral("create-cancel"));
    m_create = new VeltrinButton;
    m_create->setObjectName(QStringLiteral("create-save"));
    show(new VeltrinSheet(
        {.title = QStringLiteral("New person"),
         .subtitle = QStringLiteral("Someone who operates Veltrin. Subscribers are not people here."),
         .content = body,
         .actions = {m_cancel, m_create},
         .width = 520}));
    // Later changes of m_tasks arrive through this signal; the direct call below gives the first
    // state, without which the fields have no controller.
    connect(m_tasks, &ScreenTasks::changed, this, &CreatePersonSheet::render);
    render();
}

void CreatePersonSheet::render()
{
    const bool busy = m_tasks->busy();
    // The submitted text is ignored, as save() reads the controllers itself.
    const auto submit = [this](const QString &) { save(); };
    m_userField->setProps({.controller = m_user, .onSubmitted = submit, .enabled = !busy, .autofocus = true});
    m_nameField->setProps({.controller = m_name, .onSubmitted = submit, .enabled = !busy});
    m_noteField->setProps({.controller = m_note, .maxLines = 2, .minLines = 2, .enabled = !busy});
    m_errorBanner->setProps({.text = m_tasks->error(), .tone = VeltrinTone::danger});
    m_errorBanner->setVisible(!m_tasks->error().isEmpty());
    // While a request runs Cancel has no handler, so it cannot close the form before the answer
    // comes.
    m_cancel->setProps({.label = QStringLiteral("Cancel"),
                        .onPressed = busy ? std::function<void()>() : [sheet = m_sheet] { sheet.close(); },
                        .kind = VeltrinButtonKind::secondary});
    // Keeps its handler while busy; a call to save() then ends at its first test.
    m_create->setProps({.label = QStringLiteral("Create"),
                        .onPressed = [this] { save(); },
                        .kind = VeltrinButtonKind::primary,
                        .busy = busy});
}

QCoro::Task<> CreatePersonSheet::save()
{
    // busy() covers a request under way, m_created the time after a successful one until the sheet
    // is gone. Without the second, a press in that time could send again.
    if (m_tasks->busy() || m_created)
        co_return;
    // Trimmed before the checks, so the rules judge exactly what is sent.
    const QString username = m_user->text().trimmed();
    const QString name = m_name->text().trimmed();
    // The user name is judged first, and one error is set at a time. Returning here sends nothing
    // and leaves the typed text in place.
    if (!fitsUsernameRule(username)) {
        m_tasks->setError(usernameError);
        co_return;
    }
    if (!fitsFullName(name)) {
        m_tasks->setError(fullNameError);
        co_return;
    }

    v1::CreatePersonRequest request;
    // protobuf strings are UTF-8, which is what toStdString() gives.
    request.set_username(username.toStdString());
    request.set_display_name(name.toStdString());
    request.set_note(m_note->text().trimmed().toStdString());
    QPointer<CreatePersonSheet> self(this);
    // The initial password is shown over the window even when this sheet went meanwhile.
    const VeltrinKeptSpot spot(this);
    // A copy of the handle, because m_sheet goes with `this` if the form is deleted during the
    // wait.
    const auto sheet = m_sheet;
    // Shared between this coroutine and the one run by m_tasks. It stays empty unless the call
    // returned an answer, and that is how success is told below.
    auto created = std::make_shared<std::optional<v1::CreatePersonResponse>>();
    auto creating = m_tasks->run([people = m_people, request, created]() -> QCoro::Task<> {
        auto call = people->create(request);
        *created = co_await std::move(call);
    });
    co_await std::move(creating);
    // The answer is tested before `self`: with one, the password is shown whether or not the form
    // still exists; without one, there is work left just for a form that is still there.
    if (*created) {
        if (self) {
            m_created = true;
            m_user->clear();
            m_name->clear();
            m_note->clear();
        }
        // The form and its text go now; the password lives only in the sheet that shows it.
        sheet.close();
        auto password = spot.sheet(
            VeltrinKept::secret,
            [answer = **created](VeltrinOverlayHandle handle) -> QWidget * {
                return createdSheet(answer, std::move(handle));
            },
            false);
        co_await std::move(password);
    } else if (self) {
        // Everything typed stays, to be corrected and sent again; the fields were disabled
        // while busy and lost the focus.
        m_userField->setFocus(Qt::OtherFocusReason);
    }
}

// Copies what it shows into QStrings, so `created` need not outlive the call.
VeltrinSheet *createdSheet(const v1::CreatePersonResponse &created, VeltrinOverlayHandle sheet)
{
    const auto &person = created.person();
    auto *body = new QWidget;
    auto *column = columnLayout(body, 10);
    column->addWidget(new SecretBox(QStringLiteral("Initial password"),
                                    QString::fromStdString(created.initial_password()),
                                    QStringLiteral("initial-password")));
    column->addWidget(new ShownOnce(QStringLiteral("Shown once. Give it to the person yourself (in person or "
                                                   "by phone), not in a message. At their first "
                                                   "sign-in they set their own password and enrol a second "
                                                   "factor. If it is lost, reset the password.")));
    auto *done = new VeltrinButton({.label = QStringLiteral("I have passed it on"),
                                    .onPressed = [sheet] { sheet.close(); },
                                    .kind = VeltrinButtonKind::primary});
    done->setObjectName(QStringLiteral("created-done"));
    auto *shown =
        new VeltrinSheet({.title = QStringLiteral("Person created"),
                          .subtitle = QString::fromStdString(person.display_name()) + QStringLiteral(" (") +
                                      QString::fromStdString(person.username()) + QStringLiteral(")"),
                          .content = body,
                          .actions = {done},
                          .width = 500});
    // The layer focuses its panel; the panel hands the focus to "I have passed it on".
    shown->setFocusProxy(done);
    return shown;
}

QCoro::Task<> showCreatePerson(QWidget *context, state::PeopleStore &people)
{
    // The store has to be owned by a shared_ptr already, or shared_from_this() throws
    // std::bad_weak_ptr. The lambda and the form carry the share, so the reference `people` is not
    // used after this line.
    auto store = std::static_pointer_cast<state::PeopleStore>(people.shared_from_this());
    auto shown = showVeltrinSheet(
        context,
        [store](VeltrinOverlayHandle sheet) -> QWidget * {
            return new CreatePersonSheet(store, std::move(sheet));
        },
        false);
    co_await std::move(shown);
}

} // namespace quorvel::ui
