/*
 * Builds the form that gives a role in an application, either to one person or, through
 * chooseGrant(), as a choice the caller applies to many. The person, app and role chosen live in
 * three optionals; a change handler writes its optional and calls render(), which derives the
 * lists, hints and button from them and from AppsStore. save() checks the choices in order and
 * fills a GrantSpec. That spec goes to the server through sendGrantChange(), or to the `chosen`
 * callback with nothing sent. The two functions at the end open the sheet for these two uses.
 */
#include "ui/apps/GrantSheet.h"

#include "api/Time.h"
#include "kit/VeltrinBadge.h"
#include "kit/VeltrinButton.h"
#include "kit/VeltrinLabel.h"
#include "kit/VeltrinPicker.h"
#include "kit/VeltrinScaffold.h"
#include "kit/VeltrinSection.h"
#include "kit/VeltrinSelect.h"
#include "kit/VeltrinSheet.h"
#include "kit/VeltrinTextField.h"
#include "state/AppsStore.h"
#include "state/PeopleStore.h"
#include "state/WorkspaceScope.h"
#include "ui/apps/ExpiryController.h"
#include "ui/apps/ExpiryField.h"
#include "ui/apps/GrantChange.h"
#include "ui/common/Layout.h"
#include "ui/common/Notes.h"
#include "ui/common/ScreenTasks.h"
#include "ui/common/Sheets.h"
#include "util/Clock.h"
#include "util/Labels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

namespace v1 = veltrin::identity::v1;

// Falls back to the id, so an app or role without a display name still has a readable entry: an
// empty name with id "mail" gives "mail".
QString nameOf(const std::string &displayName, const std::string &id)
{
    return text(displayName.empty() ? id : displayName);
}

// The shared label width keeps the fields of all rows starting at the same place.
VeltrinFormRow *formRow(const QString &label, QWidget *field, const QString &help = {})
{
    return new VeltrinFormRow({.label = label, .field = field, .help = help, .labelWidth = 70});
}

// A fixed-width control at the start of its row, where the form row would centre it.
QWidget *atStart(QWidget *control)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control);
    row->addStretch(1);
    return holder;
}

// Made without options or handler; render() sets both, and does so again whenever the store or a
// choice changes.
VeltrinSelect *select(const char *id, const QString &name)
{
    auto *box = new VeltrinSelect(VeltrinSelectProps<QString>{});
    box->setObjectName(QString::fromLatin1(id));
    box->setAccessibleName(name);
    return box;
}

} // namespace

// Lays out all rows that may be needed once and leaves it to render() to show or hide those that
// depend on the app or role. `options` and `handle` are moved from, so the body uses the members.
GrantSheet::GrantSheet(state::AppsStore &apps, state::PeopleStore &people, const Clock &clock,
                       GrantSheetOptions options, GrantChangeSheet handle, QWidget *parent)
    : QWidget(parent), m_apps(apps), m_people(people), m_clock(clock), m_options(std::move(options)),
      m_handle(std::move(handle)), m_reason(new VeltrinTextController({}, this)),
      m_operator(new VeltrinTextController({}, this)),
      m_expiry(new ExpiryController(QStringLiteral("none"), QTimeZone::systemTimeZone(), this)),
      m_tasks(new ScreenTasks(this))
{
    // Nobody is chosen at first: among thousands, a person chosen in advance would be a
    // stranger given a role by mistake.
    m_person = m_options.username;

    auto *body = new QWidget;
    auto *column = columnLayout(body, 8);
    // With a fixed person no picker is made and m_personPicker stays null, which render() checks
    // before filling it.
    if (!m_options.username) {
        m_personPicker = new VeltrinPicker;
        m_personPicker->setObjectName(QStringLiteral("grant-person"));
        m_personPicker->setAccessibleLabel(QStringLiteral("Person"), {});
        column->addWidget(formRow(QStringLiteral("Person"), atStart(m_personPicker)));
    }
    m_appSelect = select("grant-app", QStringLiteral("App"));
    column->addWidget(formRow(QStringLiteral("App"), atStart(m_appSelect)));

    // The chosen role and what it says of itself, under one label.
    auto *roleColumn = new QWidget;
    auto *roleLayout = columnLayout(roleColumn, 6);
    m_roleSelect = select("grant-rolepick", QStringLiteral("Role"));
    roleLayout->addWidget(m_roleSelect, 0, Qt::AlignLeft);
    // Kept in m_help as a plain QWidget; render() casts it back to VeltrinLabel, so it has to be
    // made as one here.
    auto *help = new VeltrinLabel({.style = {.role = VeltrinTextRole::secondary}, .wrap = true});
    help->setObjectName(QStringLiteral("grant-help"));
    m_help = help;
    roleLayout->addWidget(m_help);
    m_secondPerson = new VeltrinBanner(
        {.text =
             QStringLiteral("Needs a second person. This role is privileged, so it is not given at once: a "
                            "different identity-admin has to approve the request. The next screen names who "
                            "can."),
         .tone = VeltrinTone::warning});
    m_secondPerson->setObjectName(QStringLiteral("grant-second-person"));
    roleLayout->addWidget(m_secondPerson);
    m_incompatible = caption({}, QStringLiteral("grant-incompatible"));
    roleLayout->addWidget(m_incompatible);
    auto *roleRow = formRow(QStringLiteral("Role"), roleColumn);
    m_roleSelect->setAccessibleName(QStringLiteral("Role"));
    column->addWidget(roleRow);

    auto *operatorField =
        new VeltrinTextField({.controller = m_operator, .placeholder = QStringLiteral("operator id")});
    operatorField->setObjectName(QStringLiteral("grant-operator"));
    // The whole row is kept, not just the field, so that hiding it takes the label away too. The
    // typed text stays in m_operator while the row is hidden.
    m_operatorRow = formRow(QStringLiteral("Operator"), operatorField);
    column->addWidget(m_operatorRow);

    // A fixed slot in the form: the note inside can be exchanged or removed while the rows around
    // it keep their places.
    m_recordedBox = new QWidget;
    columnLayout(m_recordedBox, 0);
    column->addWidget(m_recordedBox);

    column->addWidget(new ExpiryField(*m_expiry));

    // Many people get one reason, asked once for the batch.
    if (!m_options.chosen) {
        // Without this field m_reason stays empty, and save() accepts that when `chosen` is set.
        auto *reason = new VeltrinTextField({.controller = m_reason, .maxLines = 3, .minLines = 2});
        reason->setObjectName(QStringLiteral("grant-reason"));
        column->addWidget(
            formRow(QStringLiteral("Reason"), reason,
                    QStringLiteral("Required. Why the person needs it; shown in access reviews.")));
    }

    const auto foot = grantChangeFoot(QStringLiteral("grant"), m_handle);
    m_error = foot.error;
    m_save = foot.save;
    column->addWidget(m_error);
    // The subtitle prefers the batch wording: `forMany` of "12 people" reads "For 12 people", then
    // comes the fixed person, and with neither it is empty.
    m_sheet = new VeltrinSheet(
        {.title = QStringLiteral("Grant a role"),
         .subtitle = !m_options.forMany.isEmpty() ? QStringLiteral("For ") + m_options.forMany
                     : m_options.username         ? QStringLiteral("For ") + *m_options.username
                                                  : QString(),
         .content = body,
         .actions = {foot.cancel, m_save},
         .width = 540});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);

    // Connected before the reload below, so that its arrival redraws the sheet: the app list may
    // be empty at the first render() and fills in then.
    connect(&m_apps, &state::BaseStore::changed, this, &GrantSheet::render);
    connect(m_tasks, &ScreenTasks::changed, this, &GrantSheet::render);
    render();
    if (!m_apps.loaded())
        m_apps.reload({.quiet = true});
}

QSize GrantSheet::sizeHint() const
{
    return m_sheet->sizeHint();
}

// Sets every control anew from the members and the store, so it can run at any time and any number
// of times. The app and role pointers are looked up on each run and not kept, since a reload may
// replace what they point to.
void GrantSheet::render()
{
    if (m_personPicker) {
        std::vector<VeltrinPickerEntry> people;
        people.reserve(m_options.candidates.size());
        // The user name is the value handed back and the second text; the first text is the
        // display name, or the user name again when there is none.
        for (const auto &[username, displayName] : m_options.candidates)
            people.push_back({username, displayName.isEmpty() ? username : displayName, username});
        m_personPicker->setProps({.entries = std::move(people),
                                  .value = m_person,
                                  .onChanged =
                                      [this](const QString &username) {
                                          m_person = username;
                                          render();
                                      },
                                  .placeholder = QStringLiteral("Name or user name"),
                                  .emptyText = QStringLiteral("Nobody matches"),
                                  .noneChosen = QStringLiteral("Nobody chosen yet."),
                                  .width = 300});
    }

    VeltrinOptions<QString> apps;
    for (const auto &app : m_apps.apps())
        apps.emplace_back(text(app.id()), nameOf(app.display_name(), app.id()));
    // Choosing the same app again keeps the role; choosing another clears it, since a role id
    // means nothing outside its app.
    m_appSelect->setProps(VeltrinSelectProps<QString>{.options = std::move(apps),
                                                      .value = m_app,
                                                      .onChanged =
                                                          [this](const QString &appId) {
                                                              // A role belongs to one application.
                                                              if (m_app != appId)
                                                                  m_role.reset();
                                                              // Assigned after the comparison above, which needs
                                                              // the app chosen before.
                                                              m_app = appId;
                                                              render();
                                                          },
                                                      .placeholder = QStringLiteral("Choose"),
                                                      .width = 240});

    // Null when no app is chosen, and also when the store does not have the chosen one. The role
    // list is then empty and what depends on the app is hidden.
    const v1::App *app = m_app ? m_apps.app(*m_app) : nullptr;
    VeltrinOptions<QString> roles;
    if (app) {
        for (const auto &role : app->roles())
            roles.emplace_back(text(role.id()),
                               nameOf(role.display_name(), role.id()) +
                                   (role.privileged() ? QStringLiteral(" (privileged)") : QString()));
    }
    m_roleSelect->setProps(VeltrinSelectProps<QString>{
        .options = std::move(roles),
        .value = m_role,
        .onChanged =
            [this](const QString &roleId) {
                m_role = roleId;
                render();
            },
        .placeholder = m_app ? QStringLiteral("Choose a role") : QStringLiteral("Choose an app first"),
        .width = 300});

    // Can be null with m_role set, for example when a reload dropped the role. The hints below
    // then disappear, and save() refuses the choice.
    const v1::AppRole *role = m_app && m_role ? m_apps.role(*m_app, *m_role) : nullptr;
    auto *help = static_cast<VeltrinLabel *>(m_help);
    // Cleared as well as hidden, so the help of the role chosen before does not linger in the text
    // or the accessible name.
    help->setText(role ? text(role->help()) : QString());
    help->setAccessibleName(help->text());
    m_help->setVisible(role != nullptr);
    m_secondPerson->setVisible(role && role->privileged());
    QStringList incompatible;
    // The role's ids are listed as they are, not as display names: "a" and "b" give "Cannot be
    // held together with: a, b". With an empty list the caption is hidden.
    if (role) {
        for (const auto &id : role->incompatible_with())
            incompatible << text(id);
    }
    auto *incompatibleText = static_cast<VeltrinLabel *>(m_incompatible);
    incompatibleText->setText(QStringLiteral("Cannot be held together with: ") +
                              incompatible.join(QStringLiteral(", ")));
    incompatibleText->setAccessibleName(incompatibleText->text());
    m_incompatible->setVisible(!incompatible.isEmpty());
    m_operatorRow->setVisible(role && role->operator_scoped());

    // Empty without an app or when the app's integration is enforced; otherwise the app's name,
    // which the note is made for. The name thus also serves as the sign whether a note is wanted.
    const QString recordedFor = app && app->integration() != v1::APP_INTEGRATION_ENFORCED
                                    ? nameOf(app->display_name(), app->id())
                                    : QString();
    // The note is rebuilt when the name changed, or when one is wanted and none exists; m_recorded
    // is a QPointer and reads null once its widget is deleted. Other renders leave the note alone.
    // Going from a recorded app to an enforced one makes the name empty, and nullptr is passed in
    // place of a new note.
    if (recordedFor != m_recordedFor || (!recordedFor.isEmpty() && !m_recorded)) {
        m_recordedFor = recordedFor;
        replaceVeltrinChild(m_recorded, recordedFor.isEmpty() ? nullptr : new RecordedNote(recordedFor),
                            static_cast<QVBoxLayout *>(m_recordedBox->layout()), 0);
    }
    m_recordedBox->setVisible(!recordedFor.isEmpty());

    // The batch case comes first: nothing is sent from there, so even a privileged role reads
    // "Continue…" and not "Ask for approval".
    const QString label = m_options.chosen             ? QStringLiteral("Continue…")
                          : role && role->privileged() ? QStringLiteral("Ask for approval")
                                                       : QStringLiteral("Grant");
    // Without a person, and outside a batch, the button gets no handler. A missing app or role
    // does not take the handler away; save() answers that with a message.
    showSaveState(*m_tasks, m_error, m_save, label,
                  m_person || m_options.chosen ? std::function<void()>([this] { save(); })
                                               : std::function<void()>(),
                  m_handle);
}

// Checks run in a fixed order: busy, choices, reason, expiry. The first that fails leaves its
// message in m_tasks and ends the call, so one error shows at a time and nothing has been sent.
QCoro::Task<> GrantSheet::save()
{
    if (m_tasks->busy())
        co_return;
    const QDateTime now = m_clock.now().toUTC();
    // Looked up again, not taken from the last render(). It points into the store, so its last use
    // comes before the first co_await, during which a reload could replace it.
    const v1::AppRole *role = m_app && m_role ? m_apps.role(*m_app, *m_role) : nullptr;
    if ((!m_person && !m_options.chosen) || !m_app || !role) {
        m_tasks->setError(m_options.chosen ? QStringLiteral("Choose an app and a role.") : choiceMessage);
        co_return;
    }
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty() && !m_options.chosen) {
        m_tasks->setError(reasonMessage);
        co_return;
    }
    // Outer empty: the date was refused and the error is already set. Inner empty: no expiry was
    // chosen, which is allowed.
    const auto expiry = chosenExpiry(*m_expiry, now, *m_tasks);
    if (!expiry)
        co_return;

    v1::GrantSpec spec;
    spec.set_app_id(m_app->toStdString());
    spec.set_role(role->id());
    // Text typed while another role was chosen stays behind.
    if (role->operator_scoped())
        spec.set_operator_id(m_operator->text().trimmed().toStdString());
    // Left unset for no expiry. Merely touching the field through mutable_expires_at() would mark
    // it as present, with a time of zero, the start of 1970.
    if (*expiry)
        *spec.mutable_expires_at() = api::tsOf(**expiry);
    spec.set_reason(reason.toStdString());
    if (m_options.chosen) {
        // Nothing was sent, so the sheet closes with an empty answer.
        m_options.chosen(spec);
        // Closed after the hand-over, not before: chooseGrant() waits for the close and then reads
        // what `chosen` stored.
        m_handle.close(v1::GrantResponse{});
        co_return;
    }

    // m_person holds a value here: the check above let a missing person pass just for a batch, and
    // that branch has returned. Person and spec are copied, so the call does not need the sheet to
    // stay.
    auto sent = sendGrantChange(*m_tasks, m_handle, [people = &m_people, person = *m_person, spec] {
        return people->grant(person, spec);
    });
    co_await std::move(sent);
}

// Goes through showGrantChange(), so that a privileged role's approval request is shown once the
// sheet has closed.
QCoro::Task<> showGrantSheet(QWidget *opener, ScreenContext context, GrantSheetOptions options)
{
    auto *apps = &context.scope.store<state::AppsStore>();
    auto *people = &context.scope.store<state::PeopleStore>();
    auto shown = showGrantChange(
        opener, [apps, people, clock = &context.clock, options](GrantChangeSheet handle) -> QWidget * {
            return new GrantSheet(*apps, *people, *clock, options, std::move(handle));
        });
    co_await std::move(shown);
}

// Uses showSheet() directly: the batch sheet closes with an empty answer, which carries no
// approval request to show.
QCoro::Task<std::optional<v1::GrantSpec>> chooseGrant(QWidget *opener, ScreenContext context, QString forMany)
{
    auto *apps = &context.scope.store<state::AppsStore>();
    auto *people = &context.scope.store<state::PeopleStore>();
    // Shared because the callback is copied along with the options into the builder and the sheet;
    // all copies write to the one slot this coroutine reads.
    auto chosen = std::make_shared<std::optional<v1::GrantSpec>>();
    GrantSheetOptions options{.candidates = {},
                              .username = {},
                              .forMany = std::move(forMany),
                              .chosen = [chosen](v1::GrantSpec spec) { *chosen = std::move(spec); }};
    auto shown = showSheet<v1::GrantResponse>(
        opener, [apps, people, clock = &context.clock, options](GrantChangeSheet handle) -> QWidget * {
            return new GrantSheet(*apps, *people, *clock, options, std::move(handle));
        });
    const auto closed = co_await std::move(shown);
    // The answer's content does not matter, just whether there is one: a dismissed sheet gives
    // none.
    if (!closed)
        co_return std::nullopt;
    // Filled by now, since save() calls `chosen` before it closes the sheet.
    co_return *chosen;
}

} // namespace quorvel::ui
