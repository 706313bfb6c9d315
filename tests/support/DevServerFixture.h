// Starts the development identity server for a test: a fresh process on a
// free loopback port, the build's development certificates, its own admin
// folder and the chosen seed. Stops it when destroyed.
//
// Servers started here accept a one-time code more than once, so tests may
// sign in as the same person as often as they like; a test of the replay rule
// turns it back on with admin({"code-reuse", "refuse"}).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvel::test {

class DevServer {
public:
    // seed: "demo", "empty" or "large:N"; `options` go to the server as they
    // are (e.g. {"--heartbeat-seconds", "1"}). Records a test failure when
    // the server does not start; port() is then 0.
    explicit DevServer(const QString &seed = "demo", const QStringList &options = {});
    ~DevServer();

    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Stops the server (a clean shutdown), then starts a fresh one on the same
    // address, certificates and admin folder: a server that went down and came
    // back, remembering nothing. Records a test failure when it does not start.
    void stop();
    void startAgain();

    int port() const { return port_; }
    QString address() const; // "127.0.0.1:PORT"
    QByteArray caPem() const;
    QString serverName() const; // the name on the server's certificate
    QString adminDir() const { return adminDir_.path(); }

    // Runs the admin tool and returns its output without the final newline.
    // A non-zero exit records a test failure and returns "".
    QString admin(const QStringList &args) const;
    // The person's current six-digit code and seeded (or last given) password.
    QString totp(const QString &user) const;
    QString password(const QString &user) const;

private:
    void start(int port);

    QString seed_;
    QStringList options_;
    QTemporaryDir adminDir_;
    QProcess process_;
    int port_ = 0;
};

// Paths of the build the tests run from.
QString buildDir();
QString devServerPath();
QString devAdminPath();
QString devPkiDir();

} // namespace quorvel::test
