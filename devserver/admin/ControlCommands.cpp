/*
 * Registers the admin commands that steer the server's answers: update signals, planned failures,
 * a delay for calls and the end of watch streams. Each handler works on one or two of the objects
 * in ServerControls, which must outlive the command table. Input is checked in full before
 * anything is changed, so a refused command leaves the earlier settings in force.
 */
#include "admin/ControlCommands.h"

#include <QMultiMap>

namespace quorvel::devserver {

namespace {

// Used both to show the current settings and to confirm new ones, so the operator sees the two in
// the same form.
QString describe(const UpdateSignals::Settings &s)
{
    if (s.latest.empty() && s.minimum.empty() && s.refused.empty())
        return "No update signals.";
    QStringList lines;
    if (!s.latest.empty())
        lines << "latest: " + QString::fromStdString(s.latest);
    if (!s.minimum.empty())
        lines << "minimum: " + QString::fromStdString(s.minimum);
    for (const auto &[build, reason] : s.refused)
        lines << QString("refused: %1: %2").arg(build).arg(QString::fromStdString(reason));
    return lines.join('\n');
}

// Without arguments this shows the settings, and "clear" empties them. Otherwise the new settings
// replace the old ones as a whole: "--minimum 12" alone also drops an earlier latest version and
// all refusals.
AdminResult updateSignals(UpdateSignals &updates, const QStringList &args)
{
    if (args.isEmpty())
        return AdminResult::done(describe(updates.settings()));
    if (args == QStringList{"clear"}) {
        updates.set({});
        return AdminResult::done("Update signals cleared.");
    }
    QMultiMap<QString, QString> options;
    if (QString problem = parseOptions(args, {"latest", "minimum", "refuse"}, options); !problem.isEmpty())
        return AdminResult::refused(problem);
    UpdateSignals::Settings settings;
    // Sent as typed, so that tests can send malformed values too.
    settings.latest = options.value("latest").toStdString();
    settings.minimum = options.value("minimum").toStdString();
    // values() gives the newest entry first, so for a repeated build the first one typed is stored
    // last and wins: "--refuse 10:A --refuse 10:B" keeps A.
    for (const QString &refusal : options.values("refuse")) {
        // Only the first colon splits, so a reason may contain more of them. Without a colon,
        // left(-1) is the whole text and "10" would parse as a build; the test for colon < 0 is
        // what refuses it.
        const auto colon = refusal.indexOf(':');
        bool ok = false;
        const long long build = refusal.left(colon).toLongLong(&ok);
        if (colon < 0 || !ok)
            return AdminResult::refused(
                "Give a refusal as BUILD:REASON, for example 10:This build is withdrawn.");
        settings.refused[build] = refusal.mid(colon + 1).toStdString();
    }
    updates.set(settings);
    return AdminResult::done(describe(settings));
}

// Without arguments this lists the pending faults, and "clear" removes them. Otherwise the first
// argument names the method and the rest are options.
AdminResult fault(Faults &faults, const QStringList &args)
{
    if (args.isEmpty()) {
        QStringList lines;
        for (const auto &[method, f] : faults.pending())
            lines << QString("%1: status %2, %3 more time(s): %4")
                         .arg(QString::fromStdString(method))
                         .arg(static_cast<int>(f.code))
                         .arg(f.remaining)
                         .arg(QString::fromStdString(f.message));
        return AdminResult::done(lines.isEmpty() ? QString("No faults.") : lines.join('\n'));
    }
    if (args == QStringList{"clear"}) {
        faults.clear();
        return AdminResult::done("Faults cleared.");
    }
    // The fault is stored under the resolved name, not the typed one; an empty result means that
    // no procedure matched.
    const std::string method = resolveMethod(args.first().toStdString());
    if (method.empty())
        return AdminResult::refused(QString("There is no procedure \"%1\".").arg(args.first()));
    QMultiMap<QString, QString> options;
    if (QString problem = parseOptions(args.mid(1), {"status", "message", "times"}, options);
        !problem.isEmpty())
        return AdminResult::refused(problem);
    bool ok = false;
    // A missing --status reads as an empty string, which fails toInt and is refused here. Status 0
    // is gRPC's OK and so no failure; 16 is its highest code.
    const int status = options.value("status").toInt(&ok);
    if (!ok || status < 1 || status > 16)
        return AdminResult::refused("Give --status with a gRPC status from 1 to 16.");
    const int times = options.value("times", "1").toInt(&ok);
    if (!ok || times < 1)
        return AdminResult::refused("Give --times as a whole number of calls, 1 or more.");
    const QString message = options.value(
        "message", QString("The development server was told to fail this call (status %1).").arg(status));
    faults.set(method, {static_cast<grpc::StatusCode>(status), message.toStdString(), times});
    return AdminResult::done(QString("The next %1 call(s) of %2 fail with status %3.")
                                 .arg(times)
                                 .arg(QString::fromStdString(method))
                                 .arg(status));
}

} // namespace

// Reads the arguments in pairs, so the word after a name is its value even if it starts with
// dashes: "--message --times" sets the message to "--times". Pairs read before an error stay in
// `options`, so callers must not use it after a refusal.
QString parseOptions(const QStringList &args, const QStringList &known, QMultiMap<QString, QString> &options)
{
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString &name = args[i];
        if (!name.startsWith("--") || !known.contains(name.mid(2)))
            return QString("Unknown option \"%1\"; the options are --%2.").arg(name, known.join(", --"));
        if (i + 1 >= args.size())
            return QString("Give a value after %1.").arg(name);
        options.insert(name.mid(2), args[i + 1]);
    }
    return {};
}

void addControlCommands(AdminCommands &commands, ServerControls c)
{
    // The captures bind to the objects that `c` refers to, not to `c` itself, which is gone when
    // this function returns while the handlers live on.
    commands.add("update-signals",
                 "update-signals [--latest VERSION+BUILD] [--minimum BUILD] [--refuse BUILD:REASON]... | "
                 "update-signals clear",
                 -1,
                 [&updates = c.updates](const QStringList &args) { return updateSignals(updates, args); });

    commands.add("fault", "fault METHOD --status N [--message TEXT] [--times K] | fault clear", -1,
                 [&faults = c.faults](const QStringList &args) { return fault(faults, args); });

    commands.add("delay", "delay MS (0 clears)", 1, [&calls = c.calls](const QStringList &args) {
        bool ok = false;
        const int ms = args[0].toInt(&ok);
        if (!ok || ms < 0 || ms > 600'000)
            return AdminResult::refused("Give the delay in milliseconds, 0 to 600000.");
        calls.setDelay(std::chrono::milliseconds(ms));
        return AdminResult::done(ms == 0 ? QString("Calls no longer wait.")
                                         : QString("Every call now waits %1 ms.").arg(ms));
    });

    commands.add("drop-watch", "drop-watch", 0, [&hub = c.hub](const QStringList &) {
        // Counted before the streams are ended, since the reply tells how many there were.
        const auto count = hub.count();
        hub.endAll(grpc::Status(grpc::StatusCode::UNAVAILABLE,
                                "The server's admin tool ended the watch stream. Reconnect to resume."));
        return AdminResult::done(QString("Ended %1 watch stream(s).").arg(count));
    });

    commands.add("restart-epoch", "restart-epoch", 0,
                 [&directory = c.directory, &hub = c.hub](const QStringList &) {
                     {
                         std::scoped_lock lock(directory.mutex());
                         directory.events().restartEpoch();
                     }
                     // The epoch changes first, so a client that reconnects at once already meets
                     // the new one. The directory's lock is released before the streams are ended.
                     hub.endAll(grpc::Status(grpc::StatusCode::UNAVAILABLE,
                                             "The identity server restarted. Reconnect."));
                     return AdminResult::done(
                         "The event log starts a new epoch: resuming after an earlier event needs a "
                         "resync.");
                 });
}

} // namespace quorvel::devserver
