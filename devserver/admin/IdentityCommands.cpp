/*
 * Registers the admin commands that report on the server and on people, and that change passwords,
 * sessions and the code-reuse flag. Handlers touch the directory only under its mutex; those about
 * one person go through withPerson(), which locks, looks up the name and passes the record on. A
 * new password or an end of sessions is recorded with an audit entry and its events under that
 * same lock. The directory is held by reference and must outlive the commands.
 */
#include "admin/IdentityCommands.h"

#include "auth/Totp.h"

#include <QByteArray>

namespace quorvel::devserver {

namespace {

// Runs `body` on the named person under the directory's lock.
template <class Body> AdminResult withPerson(Directory &directory, const QString &username, Body body)
{
    // The lock is held until `body` returns, so the record cannot change under it. The reference
    // must not be kept beyond that.
    std::scoped_lock lock(directory.mutex());
    PersonRecord *person = directory.person(username.toStdString());
    if (!person)
        return AdminResult::refused(QString("There is no person with the user name \"%1\".").arg(username));
    return body(*person);
}

// Builds the audit entry for an action on a person. The person is the object even for
// "session.end-all", so the entry does not name single sessions.
v1::AuditEntry adminEntry(const char *action, const PersonRecord &person)
{
    v1::AuditEntry entry;
    entry.set_action(action);
    entry.set_target_username(person.username());
    entry.set_object_type("person");
    entry.set_object_id(person.person.id());
    entry.set_reason("Done with the server's admin tool.");
    return entry;
}

} // namespace

void addIdentityCommands(AdminCommands &commands, Directory &directory, ServerFacts facts)
{
    // The address and seed are copied at registration, while the directory is read anew on each
    // call. One lock spans all the lines, so the figures belong to the same moment.
    commands.add("status", "status", 0, [&directory, facts](const QStringList &) {
        std::scoped_lock lock(directory.mutex());
        int active = 0;
        for (const PersonRecord *record : directory.people())
            active += record->person.state() == v1::PERSON_STATE_ACTIVE;
        QStringList lines;
        lines << "listening: " + facts.address << "seed: " + facts.seed
              << QString("people: %1 (%2 active)").arg(directory.people().size()).arg(active)
              << QString("sessions: %1").arg(directory.sessionCount())
              << QString("last event: %1").arg(directory.events().lastSeq())
              << QString("last audit entry: %1").arg(directory.audit().lastSeq())
              << QString("ended-session calls: %1").arg(directory.endedSessionCalls)
              << QString("code reuse: %1").arg(directory.codeReuseAllowed ? "allowed" : "refused")
              << QString("frozen: %1").arg(directory.freeze.on ? "yes" : "no");
        return AdminResult::done(lines.join('\n'));
    });

    commands.add("credentials", "credentials USER", 1, [&directory](const QStringList &args) {
        return withPerson(directory, args[0], [](PersonRecord &person) {
            // person.password comes from hashPassword(), so the text can only be shown from
            // givenPassword. When that is unset, the reply says "(changed)".
            const QString password =
                person.givenPassword ? QString::fromStdString(*person.givenPassword) : QString("(changed)");
            // The secret is held in raw form; base32 is the usual form for typing it into an
            // authenticator app.
            const QString secret = person.totpSecret.empty()
                                       ? QString("(none)")
                                       : QString::fromStdString(totp::base32(person.totpSecret));
            return AdminResult::done("password: " + password + "\ntotp-secret: " + secret);
        });
    });

    commands.add("totp", "totp USER", 1, [&directory](const QStringList &args) {
        return withPerson(directory, args[0], [&directory](PersonRecord &person) {
            if (person.totpSecret.empty())
                return AdminResult::refused(QString("%1 has no second factor enrolled.")
                                                .arg(QString::fromStdString(person.username())));
            // The code is worked out for the time step of the directory's own clock, and holds for
            // that step.
            return AdminResult::done(
                QString::fromStdString(totp::code(person.totpSecret, totp::stepAt(directory.now()))));
        });
    });

    commands.add("set-password", "set-password USER PASSWORD", 2, [&directory](const QStringList &args) {
        return withPerson(directory, args[0], [&](PersonRecord &person) {
            // The empty check comes before any change, so a refused command leaves the old
            // password working.
            const QByteArray password = args[1].toUtf8();
            if (password.isEmpty())
                return AdminResult::refused("Give a password that is not empty.");
            person.password = hashPassword(password.toStdString());
            // Set together with the hash, so that "credentials" shows the password now in force.
            person.givenPassword = password.toStdString();
            directory.record(serverAdminActor(), adminEntry("person.set-password", person),
                             {personEvent(v1::IDENTITY_EVENT_KIND_PASSWORD_RESET, person.person)});
            return AdminResult::done(
                QString("The password of %1 is set.").arg(QString::fromStdString(person.username())));
        });
    });

    commands.add("end-sessions", "end-sessions USER", 1, [&directory](const QStringList &args) {
        return withPerson(directory, args[0], [&directory](PersonRecord &person) {
            auto events = directory.closeSessionsOf(person);
            // Taken before the events are moved into record(), after which their size can no
            // longer be relied on. An entry is recorded even when the count is 0.
            const auto count = events.size();
            directory.record(serverAdminActor(), adminEntry("session.end-all", person), std::move(events));
            return AdminResult::done(QString("Ended %1 session(s) of %2.")
                                         .arg(count)
                                         .arg(QString::fromStdString(person.username())));
        });
    });

    commands.add("code-reuse", "code-reuse allow|refuse", 1, [&directory](const QStringList &args) {
        // Only the two exact words are taken, so a typing error cannot switch the flag.
        if (args[0] != "allow" && args[0] != "refuse")
            return AdminResult::refused("Say \"allow\" or \"refuse\".");
        std::scoped_lock lock(directory.mutex());
        directory.codeReuseAllowed = args[0] == "allow";
        return AdminResult::done(QString("One-time codes may %1 be used more than once.")
                                     .arg(directory.codeReuseAllowed ? "now" : "no longer"));
    });
}

} // namespace quorvel::devserver
