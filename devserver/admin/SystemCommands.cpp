/*
 * Registers the admin commands that lift a freeze, age pending approvals, append made-up events
 * and list event numbers. The three with optional arguments are registered with -1 and so check
 * the count themselves. They test their numbers before taking the directory's lock, then hold it
 * to the end, so the totals and ranges they report match what they did.
 */
#include "admin/SystemCommands.h"

#include "services/SystemService.h"

namespace quorvel::devserver {

namespace {

// Makes pending approvals look older by the given hours, then lets the directory expire those that
// are due. With 72 hours, a request that had 24 left is 48 past its end and expires; one that had
// 100 left stays pending with 28.
AdminResult expireApprovals(Directory &directory, const QStringList &args)
{
    if (args.size() > 1)
        return AdminResult::refused("Usage: expire-approvals [HOURS]");
    bool ok = true;
    const int hours = args.isEmpty() ? 72 : args[0].toInt(&ok);
    if (!ok || hours < 1)
        return AdminResult::refused("Give the hours to move forward as a whole number, 1 or more.");
    std::scoped_lock lock(directory.mutex());
    // Moving the requests back in time is moving time forward for them alone.
    const auto shift = std::chrono::hours(hours);
    int moved = 0;
    for (auto &[id, request] : directory.requests()) {
        // Requests already settled keep their times. For pending ones both times move by the same
        // shift, so the span between them stays the same.
        if (request.state() != v1::APPROVAL_STATE_PENDING)
            continue;
        *request.mutable_requested_at() = toTimestamp(fromTimestamp(request.requested_at()) - shift);
        *request.mutable_expires_at() = toTimestamp(fromTimestamp(request.expires_at()) - shift);
        ++moved;
    }
    directory.expireDue();
    int pending = 0;
    for (const auto &[id, request] : directory.requests())
        pending += request.state() == v1::APPROVAL_STATE_PENDING;
    // Five moved and two still pending means three expired. The lock keeps other requests from
    // arriving between the two counts.
    return AdminResult::done(
        QString("%1 request(s) expired; %2 still pending.").arg(moved - pending).arg(pending));
}

// Appends `count` events that report a person as updated. Without a user they carry only kind,
// actor and time.
AdminResult emitEvents(Directory &directory, const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2)
        return AdminResult::refused("Usage: emit-events N [USER]");
    bool ok = false;
    const int count = args[0].toInt(&ok);
    if (!ok || count < 1 || count > 100'000)
        return AdminResult::refused("Give the number of events, 1 to 100000.");
    std::scoped_lock lock(directory.mutex());
    v1::IdentityEvent event;
    event.set_kind(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED);
    event.set_actor(serverAdminActor().username);
    if (args.size() == 2) {
        const PersonRecord *person = directory.person(args[1].toStdString());
        if (!person)
            return AdminResult::refused(
                QString("There is no person with the user name \"%1\".").arg(args[1]));
        event = personEvent(v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, person->person);
        // personEvent() has just replaced the whole event, so the actor must be set again.
        event.set_actor(serverAdminActor().username);
    }
    // Synthetic: nothing changed, so nothing is audited.
    const auto first = directory.events().lastSeq() + 1;
    for (int i = 0; i < count; ++i) {
        *event.mutable_time() = toTimestamp(directory.now());
        directory.events().append(event);
    }
    // If the last event was 40, three new ones are reported as 41 to 43.
    return AdminResult::done(
        QString("Emitted events %1 to %2.").arg(first).arg(directory.events().lastSeq()));
}

// Lists the numbers of the events after the given one, or from the start without an argument. When
// there are none, the command succeeds with empty text.
AdminResult listEvents(Directory &directory, const QStringList &args)
{
    if (args.size() > 1)
        return AdminResult::refused("Usage: events [AFTER]");
    bool ok = true;
    const qint64 after = args.isEmpty() ? 0 : args[0].toLongLong(&ok);
    if (!ok || after < 0)
        return AdminResult::refused("Give the number to list after as a whole number, 0 or more.");
    std::scoped_lock lock(directory.mutex());
    QStringList numbers;
    for (const auto &event : directory.events().after(after))
        numbers << QString::number(event.seq());
    return AdminResult::done(numbers.join(' '));
}

} // namespace

void addSystemCommands(AdminCommands &commands, Directory &directory)
{
    commands.add("unfreeze", "unfreeze", 0, [&directory](const QStringList &) {
        std::scoped_lock lock(directory.mutex());
        // Tested under the same lock as the change, so the freeze cannot be lifted by another
        // thread in between.
        if (!directory.freeze.on)
            return AdminResult::refused("The service is not frozen.");
        changeFreeze(directory, serverAdminActor(), false, "Lifted with the server's admin tool.");
        return AdminResult::done("The freeze is lifted.");
    });
    commands.add("expire-approvals", "expire-approvals [HOURS] (default 72)", -1,
                 [&directory](const QStringList &args) { return expireApprovals(directory, args); });
    commands.add("emit-events", "emit-events N [USER]", -1,
                 [&directory](const QStringList &args) { return emitEvents(directory, args); });
    commands.add("events", "events [AFTER]", -1,
                 [&directory](const QStringList &args) { return listEvents(directory, args); });
}

} // namespace quorvel::devserver
