// Sign-in, a first sign-in with enrolment, a password change and a sign-out against the
// development server, with every log line captured: Qt's messages at debug level and all
// that reaches stderr (gRPC's own tracing among it). None may hold a password, a token,
// the enrolment secret or a code.
#include "tests/widget/app/ConsoleHarness.h"

#include "kit/VeltrinSelectableText.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Qt's messages, every level, with their category.
QMutex messagesMutex;
QStringList messages;

void recordMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    const QMutexLocker lock(&messagesMutex);
    messages << QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + text;
}

// Sends this process's stderr to a file while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        QVERIFY(m_saved >= 0 && ::dup2(m_file.handle(), STDERR_FILENO) >= 0);
    }
    ~StderrCapture() { restore(); }

    QByteArray restoreAndRead()
    {
        restore();
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

QString savedToken(const ConsoleHarness &console)
{
    const auto saved = state::KeychainSessionStore::decode(
        console.storage->values.value(state::KeychainSessionStore::sessionKey));
    return saved ? saved->token : QString();
}

} // namespace

class SecretsInLogsTest : public QObject {
    Q_OBJECT

private slots:
    void noSecretReachesAnyLog()
    {
        QStringList secrets; // passwords, tokens, the enrolment secret
        QStringList codes;   // six digits: looked for as whole numbers only
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        StderrCapture capture;
        qDebug("capture check");
        std::fputs("stderr check\n", stderr);
        {
            // The server's own log is not the console's: it starts without the tracing.
            const QByteArray trace = qgetenv("GRPC_TRACE");
            qunsetenv("GRPC_TRACE");
            DevServer server;
            qputenv("GRPC_TRACE", trace);
            QVERIFY(server.port());

            // Sign-in with a code, then the password change, then sign-out.
            ConsoleHarness console(&server);
            console.launch();
            const QString adminPassword = server.password(QStringLiteral("admin"));
            const QString adminCode = server.totp(QStringLiteral("admin"));
            console.signIn(server, QStringLiteral("admin"));
            QTRY_VERIFY(console.signedIn());
            QTRY_VERIFY(!savedToken(console).isEmpty());
            secrets << adminPassword << savedToken(console);
            codes << adminCode;

            const QString newPassword = QStringLiteral("a-fresh-own-passphrase");
            auto *change = console.window->findChild<QAction *>(QStringLiteral("menu-change-password"));
            QVERIFY(change);
            change->trigger();
            QTRY_VERIFY(console.find(QStringLiteral("password-old")));
            console.type(QStringLiteral("password-old"), adminPassword);
            console.type(QStringLiteral("password-new"), newPassword);
            console.type(QStringLiteral("password-again"), newPassword);
            console.press(QStringLiteral("password-save"));
            QTRY_VERIFY(console.find(QStringLiteral("password-done")));
            console.press(QStringLiteral("password-done"));
            secrets << newPassword;

            auto *signOut = console.window->findChild<QAction *>(QStringLiteral("menu-sign-out"));
            QVERIFY(signOut);
            signOut->trigger();
            QTRY_VERIFY(!console.signedIn());
            QTRY_VERIFY(console.find(QStringLiteral("login-user")));

            // A first sign-in: a new password, then enrolment of the second factor.
            ConsoleHarness first(&server);
            first.launch();
            const QString given = server.password(QStringLiteral("newcomer"));
            first.signIn(server, QStringLiteral("newcomer"), false);
            QTRY_VERIFY(first.find(QStringLiteral("first-new")));
            const QString ownPassword = QStringLiteral("a-long-own-passphrase");
            first.type(QStringLiteral("first-new"), ownPassword);
            first.type(QStringLiteral("first-again"), ownPassword);
            first.press(QStringLiteral("first-save"));
            QTRY_VERIFY(first.find(QStringLiteral("enrol-code")));
            const QString secret = first.find<VeltrinSelectableText>(QStringLiteral("enrol-secret"))->text();
            QVERIFY(!secret.isEmpty());
            const QString code = oathtoolCode(secret);
            QVERIFY2(!code.isEmpty(), "oathtool is needed (package oathtool)");
            first.type(QStringLiteral("enrol-code"), code);
            first.press(QStringLiteral("enrol-submit"));
            QTRY_VERIFY(first.signedIn());
            QTRY_VERIFY(!savedToken(first).isEmpty());
            secrets << given << ownPassword << secret << savedToken(first);
            codes << code;
        }
        const QByteArray stderrText = capture.restoreAndRead();
        qInstallMessageHandler(previous);

        const QString all =
            QString::fromUtf8(stderrText) + QLatin1Char('\n') + messages.join(QLatin1Char('\n'));
        // Both captures work.
        QVERIFY(all.contains(QStringLiteral("capture check")));
        QVERIFY(stderrText.contains("stderr check"));
        // A failure shows the line that gave it away, the secret itself masked.
        auto lineWith = [&all](qsizetype at, qsizetype length) {
            const qsizetype start = all.lastIndexOf(QLatin1Char('\n'), at) + 1;
            const qsizetype end = all.indexOf(QLatin1Char('\n'), at);
            QString line = all.mid(start, end < 0 ? -1 : end - start);
            return line.replace(at - start, length, QStringLiteral("<secret>")).left(400);
        };
        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY(!secret.isEmpty());
            const qsizetype at = all.indexOf(secret);
            QVERIFY2(at < 0, qPrintable(QStringLiteral("logged: ") + lineWith(at, secret.size())));
        }
        for (const QString &code : std::as_const(codes)) {
            const QRegularExpression whole(QStringLiteral("(?<!\\d)") + code + QStringLiteral("(?!\\d)"));
            const auto match = whole.match(all);
            QVERIFY2(!match.hasMatch(), qPrintable(QStringLiteral("logged a code: ") +
                                                   lineWith(match.capturedStart(), code.size())));
        }
    }
};

QTEST_MAIN(SecretsInLogsTest)
#include "test_secrets_in_logs.moc"
