// The admin tool's commands, run inside the server. Each command is a name,
// a usage line and a handler; more are added by registering them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace quorvel::devserver {

struct AdminResult {
    bool ok = true;
    QString text; // output on success, a sentence on failure

    static AdminResult done(QString output) { return {true, std::move(output)}; }
    static AdminResult refused(QString sentence) { return {false, std::move(sentence)}; }
};

class AdminCommands {
public:
    using Handler = std::function<AdminResult(const QStringList &args)>;

    AdminCommands();
    // `argCount` is the exact number of arguments, or -1 for any.
    void add(const QString &name, const QString &usage, int argCount, Handler handler);
    // argv: the command name, then its arguments.
    AdminResult run(const QStringList &argv) const;

private:
    struct Command {
        QString usage;
        int argCount;
        Handler handler;
    };
    QString help() const;

    std::map<QString, Command> commands_;
};

} // namespace quorvel::devserver
