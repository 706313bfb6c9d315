/*
 * Runs the identity server as a child process and talks to it through a second program, the admin
 * tool; both are given the same "admin" folder inside the fixture's temporary directory. A first
 * start asks for port 0 and learns the real port from the server's first output line; a restart
 * asks for that port again. Passwords and codes are not kept here, so each lookup runs the tool
 * anew and blocks until it ends.
 */
#include "DevServerFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace quorvel::test {

namespace {

// The key is matched together with its colon and space, so "pass" does not match "password: abc";
// for "password" the value begins at 8 + 2 = 10. The first match wins, and no match gives an empty
// string.
QString credential(const QString &credentials, const QString &key)
{
    for (const QString &line : credentials.split('\n'))
        if (line.startsWith(key + ": "))
            return line.mid(key.size() + 2);
    return {};
}

} // namespace

QString buildDir()
{
    // A variable that is set but empty counts as unset.
    const QString fromEnv = qEnvironmentVariable("QUORVEL_BUILD_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(QUORVEL_BUILD_DIR_DEFAULT) : fromEnv;
}

QString devServerPath()
{
    return buildDir() + "/devserver/quorvel-devserver";
}

QString devAdminPath()
{
    return buildDir() + "/devserver/quorvel-devadmin";
}

QString devPkiDir()
{
    return QStringLiteral(QUORVEL_DEV_PKI_DIR);
}

DevServer::DevServer(const QString &seed, const QStringList &options) : seed_(seed), options_(options)
{
    // Keeps error output apart from standard output, which start() parses.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test killed on its time-out takes its server with it instead of leaving it running.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    start(0);
}

void DevServer::start(int port)
{
    process_.start(devServerPath(),
                   QStringList{"--listen", QString("127.0.0.1:%1").arg(port), "--pki", devPkiDir(), "--seed",
                               seed_, "--admin-dir", adminDir_.filePath("admin")} +
                       options_);
    const QDeadlineTimer deadline(15000);
    QByteArray out;
    // The line may arrive in pieces, so output is gathered in waits of up to 200 ms. A server that
    // exits early ends the loop without using up the 15 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(200);
        out += process_.readAllStandardOutput();
    }
    const QByteArray prefix = "listening on 127.0.0.1:";
    if (!out.startsWith(prefix)) {
        QTest::qFail(qPrintable("The development identity server did not start: " + out), __FILE__, __LINE__);
        // With port 0 a later startAgain() asks for any free port.
        port_ = 0;
        return;
    }
    port_ = out.mid(prefix.size()).trimmed().toInt();
    // Sent after each successful start, so a test that chose "refuse" must choose it again after
    // startAgain().
    admin({"code-reuse", "allow"});
}

void DevServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void DevServer::startAgain()
{
    // stop() leaves port_ as it was, which is what keeps the address the same.
    stop();
    start(port_);
}

DevServer::~DevServer()
{
    stop();
}

QString DevServer::address() const
{
    return QString("127.0.0.1:%1").arg(port_);
}

QByteArray DevServer::caPem() const
{
    QFile file(devPkiDir() + "/ca.crt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString DevServer::serverName() const
{
    return QStringLiteral(QUORVEL_IDENTITY_SERVER_NAME);
}

QString DevServer::admin(const QStringList &args) const
{
    QProcess tool;
    tool.start(devAdminPath(), QStringList{"--admin-dir", adminDir_.filePath("admin")} + args);
    const bool finished = tool.waitForFinished(15000);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // The exit code means something only after a normal exit, so the exit status is checked first.
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        QTest::qFail(
            qPrintable(QString("quorvel-devadmin %1 failed: %2")
                           .arg(args.join(' '), QString::fromUtf8(tool.readAllStandardError()).trimmed())),
            __FILE__, __LINE__);
        return {};
    }
    return out.endsWith('\n') ? out.chopped(1) : out;
}

QString DevServer::totp(const QString &user) const
{
    return admin({"totp", user});
}

QString DevServer::password(const QString &user) const
{
    // A missing password line gives an empty string without recording a failure.
    return credential(admin({"credentials", user}), "password");
}

} // namespace quorvel::test
