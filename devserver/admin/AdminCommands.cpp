/*
 * Keeps the table of commands and runs one by name, checking the number of arguments before the
 * handler is called.
 */
#include "admin/AdminCommands.h"

namespace quorvel::devserver {

AdminCommands::AdminCommands()
{
    // The handler holds this pointer, so the object must stay where it was built.
    add("help", "help", 0, [this](const QStringList &) { return AdminResult::done(help()); });
}

void AdminCommands::add(const QString &name, const QString &usage, int argCount, Handler handler)
{
    // Adding a name again replaces the earlier command.
    commands_[name] = Command{usage, argCount, std::move(handler)};
}

AdminResult AdminCommands::run(const QStringList &argv) const
{
    if (argv.isEmpty())
        return AdminResult::refused("Name a command; \"help\" lists them.");
    const auto it = commands_.find(argv.first());
    if (it == commands_.end())
        return AdminResult::refused(
            QString("There is no command \"%1\"; \"help\" lists them.").arg(argv.first()));
    const QStringList args = argv.mid(1);
    // The count leaves out the command name; with -1 the handler checks its own arguments.
    if (it->second.argCount >= 0 && args.size() != it->second.argCount)
        return AdminResult::refused(QString("Usage: %1").arg(it->second.usage));
    return it->second.handler(args);
}

QString AdminCommands::help() const
{
    QStringList lines;
    for (const auto &[name, command] : commands_)
        lines << command.usage;
    return lines.join('\n');
}

} // namespace quorvel::devserver
