// Signing in, first sign-in, passwords, second factors, sessions and TLS of
// the development identity server, through a real grpc++ client.
#include "IdentityClient.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>

using quorvel::test::DevServer;

// Each case plays a console user through IdentityClient: login opens a session, and whoAmI on the
// same client then tells whether that session still holds and whether it is restricted. Cases that
// change accounts, passwords, factors or server settings start a DevServer of their own, so the
// order of cases does not matter to them; the signIn rows share one server. Expected statuses are
// the plain gRPC numbers: 3 invalid argument, 7 permission denied, 9 failed precondition, 14
// unavailable and 16 unauthenticated.
class TestDevServerAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shared_ = std::make_unique<DevServer>(); }
    void cleanupTestCase() { shared_.reset(); }
    void signIn_data();
    void signIn();
    void codeIsNotAcceptedTwice();
    void lockAfterFiveFailures();
    void restrictedSessionRefusesOtherCalls_data();
    void restrictedSessionRefusesOtherCalls();
    void passwordRules_data();
    void passwordRules();
    void firstSignInEndsInFullSession();
    void changingPasswordEndsOtherSessions();
    void replacingFactorNeedsCurrentCode();
    void ownSessions();
    void endedSessionIsUnauthenticated();
    void handshakeFails_data();
    void handshakeFails();

private:
    // For cases that change nothing another case relies on.
    std::unique_ptr<DevServer> shared_;
};

// The rows share one server, so failures add up per account. Admin gets one success and then at
// most three failures, which stays below the five that lock an account; two more failing admin
// rows could bring the lock into play.
void TestDevServerAuth::signIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QString>("code"); // "right", "wrong" or ""
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart"); // "" when the message must equal the unknown-user one

    QTest::newRow("admin, full credentials") << "admin" << true << "right" << 0 << "";
    QTest::newRow("admin, no code") << "admin" << true << "" << 16 << "second factor";
    QTest::newRow("admin, wrong code") << "admin" << true << "wrong" << 16 << "";
    // With a wrong password or a wrong code the reply must read the same as for an unknown user,
    // so that the text does not tell a caller whether the account exists.
    QTest::newRow("admin, wrong password") << "admin" << false << "right" << 16 << "";
    QTest::newRow("unknown user") << "nobody" << false << "" << 16 << "";
    QTest::newRow("first sign-in without code") << "newcomer" << true << "" << 0 << "";
    // The last three rows type correct credentials, and only then is the account's state expected
    // in the message.
    QTest::newRow("disabled") << "dana.fox" << true << "right" << 16 << "disabled";
    QTest::newRow("offboarded") << "erik.holm" << true << "right" << 16 << "offboarded";
    QTest::newRow("locked") << "leo.park" << true << "right" << 16 << "locked";
}

// Each row runs one login and checks either the refusal or the new session. Newcomer is the one
// user here expected to get a restricted session with a shorter idle limit.
void TestDevServerAuth::signIn()
{
    QFETCH(QString, user);
    QFETCH(bool, rightPassword);
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QString, messagePart);

    const DevServer &server = *shared_;
    IdentityClient client(server);
    // The reference text comes from the same server in the same row, so the test pins that the
    // messages are equal and leaves their wording free.
    const QString unknownUserMessage = client.login("nobody", "whatever-it-is").text();

    // The unknown user has no secret or password to look up, so both lookups are skipped; its row
    // has rightPassword false for that reason.
    const bool known = user != "nobody";
    const QString secret = known ? totpSecretOf(server, user) : QString();
    const QString password = rightPassword ? server.password(user) : QString("not-the-password-1");
    QString typed;
    // An empty code in the row leaves typed empty. The wrong code is 000000, swapped for 111111
    // when 000000 happens to be the right one at this moment.
    if (code == "right")
        typed = oathCode(secret);
    else if (code == "wrong")
        typed = oathCode(secret) == "000000" ? "111111" : "000000";

    const auto reply = client.login(user, password, typed);
    QCOMPARE(reply.code(), status);
    if (status != 0) {
        if (messagePart.isEmpty())
            QCOMPARE(reply.text(), unknownUserMessage);
        else
            QVERIFY2(reply.text().contains(messagePart, Qt::CaseInsensitive), qPrintable(reply.text()));
        // Checked for both kinds of refusal: the message has to be a full sentence.
        QVERIFY(reply.text().endsWith('.'));
        return;
    }
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters when the padding
    // is left off.
    QCOMPARE(reply.message.token().size(), 43u); // 32 bytes, base64url
    QCOMPARE(reply.message.person().username(), user.toStdString());
    QCOMPARE(reply.message.idle_timeout_seconds(), user == "newcomer" ? 15 * 60 : 30 * 60);
    QVERIFY(reply.message.has_absolute_expires_at());
    QCOMPARE(reply.message.must_change_password(), user == "newcomer");
    QCOMPARE(reply.message.needs_enrolment(), user == "newcomer");
    // Asks the server again with the token just received, so the restriction is seen on the
    // session itself and not just in the login reply.
    const auto me = client.whoAmI();
    QVERIFY(me.ok());
    QCOMPARE(me.message.restricted(), user == "newcomer");
}

// Uses three clients so that each login stands alone, and a server of its own because the setting
// below applies to the whole server.
void TestDevServerAuth::codeIsNotAcceptedTwice()
{
    DevServer server;
    // Refusing a used code has to be switched on. Other cases sign in several times within one
    // 30-second step and rely on the same code being taken again.
    server.admin({"code-reuse", "refuse"});
    const QString password = server.password("member");
    const QString code = oathCode(totpSecretOf(server, "member"));
    IdentityClient first(server), second(server), third(server);
    QVERIFY(first.login("member", password, code).ok());
    QCOMPARE(second.login("member", password, code).code(), 16);
    // The next step's code is still good: only the used one is spent.
    QVERIFY(third.login("member", password, oathCode(totpSecretOf(server, "member"), 1)).ok());
}

// Walks felix.braun through the whole life of a lock: failures below the limit, a success that
// resets the count, five failures in a row, refusal of correct credentials, and release by an
// admin.
void TestDevServerAuth::lockAfterFiveFailures()
{
    DevServer server;
    IdentityClient client(server);
    const QString password = server.password("felix.braun");
    const QString secret = totpSecretOf(server, "felix.braun");

    // Four failures, then a success: the count starts again.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(client.login("felix.braun", "wrong password " + QString::number(i), oathCode(secret)).code(),
                 16);
    // Without this reset the first failure of the next loop would be the fifth, and its message
    // would already speak of a lock.
    QVERIFY(client.login("felix.braun", password, oathCode(secret)).ok());

    // These four fail on the code and the fifth on the password, so both kinds of failure must
    // count towards one limit.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!client.login("felix.braun", password, "000000").text().contains("locked"));
    const auto fifth = client.login("felix.braun", "wrong again", oathCode(secret));
    QCOMPARE(fifth.code(), 16);
    QVERIFY2(fifth.text().contains("locked"), qPrintable(fifth.text()));
    // Password and code are both right here, so the refusal can come only from the lock.
    const auto refused = client.login("felix.braun", password, oathCode(secret));
    QCOMPARE(refused.code(), 16);
    QVERIFY(refused.text().contains("locked"));

    IdentityClient admin(server);
    QVERIFY(admin.signIn(server, "admin").ok());
    const auto locked = admin.getPerson("felix.braun").message.person();
    // Whole-minute division: a fresh 15-minute lock gives 900 / 60 = 15, and one second later 899
    // / 60 = 14. Both are accepted.
    const auto minutesLeft = (locked.locked_until().seconds() - QDateTime::currentSecsSinceEpoch()) / 60;
    QVERIFY2(minutesLeft >= 14 && minutesLeft <= 15, qPrintable(QString::number(minutesLeft)));

    v1::UnlockSignInRequest unlock;
    unlock.set_username("felix.braun");
    unlock.set_reason("Called the help desk.");
    const auto unlocked = admin.call(admin.people, &v1::PeopleService::Stub::UnlockSignIn, unlock);
    QVERIFY(unlocked.ok());
    QVERIFY(!unlocked.message.has_locked_until());
    // Unlocking counts as a change to the person, so the version moves on by exactly one from the
    // value read while locked.
    QCOMPARE(unlocked.message.version(), locked.version() + 1);
    QVERIFY(client.login("felix.braun", password, oathCode(secret)).ok());
}

namespace {

using AnyCall = std::function<int(IdentityClient &)>;

// Calls that a restricted session must not make, keyed by the name shown as the test row. Each
// function returns just the status number, which lets calls with different reply types share one
// map. The map is built on first use and then kept.
const std::map<QString, AnyCall> &someFullCalls()
{
    static const std::map<QString, AnyCall> calls = {
        {"ListPeople",
         [](IdentityClient &c) {
             return c.call(c.people, &v1::PeopleService::Stub::ListPeople, v1::ListPeopleRequest()).code();
         }},
        {"GetPerson self", [](IdentityClient &c) { return c.getPerson("newcomer").code(); }},
        {"ListSessions",
         [](IdentityClient &c) {
             return c.call(c.sessions, &v1::SessionService::Stub::ListSessions, v1::ListSessionsRequest())
                 .code();
         }},
        {"EndAllSessions",
         [](IdentityClient &c) {
             return c.call(c.sessions, &v1::SessionService::Stub::EndAllSessions, v1::EndAllSessionsRequest())
                 .code();
         }},
        {"CreatePerson",
         [](IdentityClient &c) {
             return c.call(c.people, &v1::PeopleService::Stub::CreatePerson, v1::CreatePersonRequest())
                 .code();
         }},
    };
    return calls;
}

} // namespace

// A row carries only the name, and the test fetches the function again from the same map. A call
// added to someFullCalls therefore becomes a row without further work.
void TestDevServerAuth::restrictedSessionRefusesOtherCalls_data()
{
    QTest::addColumn<QString>("call");
    for (const auto &[name, call] : someFullCalls())
        QTest::newRow(qPrintable(name)) << name;
}

// Newcomer signs in with a password alone, which yields a restricted session. "GetPerson self" is
// the telling row: firstSignInEndsInFullSession makes the same call successfully once the
// restriction is gone.
void TestDevServerAuth::restrictedSessionRefusesOtherCalls()
{
    QFETCH(QString, call);
    DevServer server;
    IdentityClient client(server);
    QVERIFY(client.login("newcomer", server.password("newcomer")).ok());
    // Status 7 says the session is known but may not do this; an ended session would answer 16.
    QCOMPARE(someFullCalls().at(call)(client), 7);
    // The session is still there: the refusal is not an ended session.
    QVERIFY(client.whoAmI().ok());
}

// Each refused row is meant to break one rule. 11 and 129 characters lie just outside the limits,
// while "Password1234" has exactly 12 and so gets past the length check.
void TestDevServerAuth::passwordRules_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("11 characters") << "abcdefgh123"
                                   << "12 to 128";
    QTest::newRow("129 characters") << QString(129, 'k') << "12 to 128";
    QTest::newRow("common") << "Password1234"
                            << "too common";
    // The name is in capitals here, so the search for it must ignore case.
    QTest::newRow("contains the user name") << "my-NEWCOMER-pass"
                                            << "user name";
    // A marker, since the given password is known only once the row's server is running;
    // passwordRules puts the real one in its place.
    QTest::newRow("the given one") << "(given)"
                                   << "not the one you were given";
    QTest::newRow("12 characters, fine") << "Harbour-lamp"
                                         << "";
    // Three of these letters take two bytes each in UTF-8, so the text is 12 units long but 15
    // bytes on the wire.
    QTest::newRow("12 UTF-16 units, fine") << QString::fromUtf8("Åkerö-ström!") << "";
}

// Every row needs a fresh newcomer, because a successful change uses up the given password.
void TestDevServerAuth::passwordRules()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, messagePart);
    DevServer server;
    IdentityClient client(server);
    const QString given = server.password("newcomer");
    QVERIFY(client.login("newcomer", given).ok());

    v1::ChangePasswordRequest request;
    request.set_old_password(given.toStdString());
    request.set_new_password((newPassword == "(given)" ? given : newPassword).toStdString());
    const auto reply = client.call(client.auth, &v1::AuthService::Stub::ChangePassword, request);
    if (messagePart.isEmpty()) {
        QVERIFY2(reply.ok(), qPrintable(reply.text()));
        QVERIFY(!reply.message.person().must_change_password());
        QVERIFY(!reply.message.session_unrestricted()); // the factor is still to come
        // After a change the server reports this marker in place of a password, so a test has to
        // remember the new one itself.
        QCOMPARE(server.password("newcomer"), QString("(changed)"));
    } else {
        QCOMPARE(reply.code(), 3);
        QVERIFY2(reply.text().contains(messagePart), qPrintable(reply.text()));
    }
}

// Follows the required order: change the given password, begin enrolment, then confirm with a code
// from the offered secret. A failed attempt is tried before each of the steps that can be got
// wrong, and the same session must survive them all.
void TestDevServerAuth::firstSignInEndsInFullSession()
{
    DevServer server;
    IdentityClient client(server);
    const QString given = server.password("newcomer");
    QVERIFY(client.login("newcomer", given).ok());

    v1::ChangePasswordRequest wrongOld;
    wrongOld.set_old_password("not it at all");
    wrongOld.set_new_password("Harbour-lamp-42");
    // A wrong old password is refused as bad input. The session stays open and the given password
    // stays valid, as the next change shows.
    QCOMPARE(client.call(client.auth, &v1::AuthService::Stub::ChangePassword, wrongOld).code(), 3);

    v1::ChangePasswordRequest change;
    change.set_old_password(given.toStdString());
    change.set_new_password("Harbour-lamp-42");
    QVERIFY(client.call(client.auth, &v1::AuthService::Stub::ChangePassword, change).ok());

    v1::CompleteEnrolmentRequest early;
    early.set_totp("123456");
    // Status 9 and not 3: no enrolment has begun, so there is no secret to check the code against.
    QCOMPARE(client.call(client.auth, &v1::AuthService::Stub::CompleteEnrolment, early).code(), 9);

    const auto offer =
        client.call(client.auth, &v1::AuthService::Stub::BeginEnrolment, v1::BeginEnrolmentRequest());
    QVERIFY(offer.ok());
    const QString uri = QString::fromStdString(offer.message.otpauth_uri());
    // The whole address is anchored, so an extra or reordered parameter fails the match. The
    // secret is 32 base32 characters of 5 bits each, 160 bits in all.
    const QRegularExpression shape("^otpauth://totp/Veltrin:newcomer\\?secret=([A-Z2-7]{32})"
                                   "&issuer=Veltrin&algorithm=SHA1&digits=6&period=30$");
    const auto match = shape.match(uri);
    QVERIFY2(match.hasMatch(), qPrintable(uri));
    const auto lapse = offer.message.expires_at().seconds() - QDateTime::currentSecsSinceEpoch();
    // The offer lasts ten minutes; up to a minute may have passed by the time it is checked.
    QVERIFY(lapse > 9 * 60 && lapse <= 10 * 60);

    v1::CompleteEnrolmentRequest wrong;
    wrong.set_totp(oathCode(match.captured(1)) == "000000" ? "111111" : "000000");
    const auto refused = client.call(client.auth, &v1::AuthService::Stub::CompleteEnrolment, wrong);
    // A wrong code must not use up the offer, since the confirmation below still works with the
    // same secret.
    QCOMPARE(refused.code(), 3);

    v1::CompleteEnrolmentRequest confirm;
    confirm.set_totp(oathCode(match.captured(1)).toStdString());
    const auto done = client.call(client.auth, &v1::AuthService::Stub::CompleteEnrolment, confirm);
    QVERIFY2(done.ok(), qPrintable(done.text()));
    QVERIFY(done.message.session_unrestricted());
    QVERIFY(done.message.person().second_factor_enrolled());
    // The existing session is lifted in place; the client has not signed in again.
    QVERIFY(!client.whoAmI().message.restricted());
    QCOMPARE(client.getPerson("newcomer").code(), 0);
    QCOMPARE(totpSecretOf(server, "newcomer"), match.captured(1));

    IdentityClient again(server);
    // Takes the code of the following step, so this login does not depend on the enrolment code
    // being accepted a second time.
    QVERIFY(again.login("newcomer", "Harbour-lamp-42", oathCode(match.captured(1), 1)).ok());
    QVERIFY(!again.whoAmI().message.restricted());
}

void TestDevServerAuth::changingPasswordEndsOtherSessions()
{
    DevServer server;
    // Read before the change, because afterwards the server no longer reports it.
    const QString password = server.password("member");
    IdentityClient here(server), elsewhere(server);
    QVERIFY(here.signIn(server, "member").ok());
    QVERIFY(elsewhere.signIn(server, "member").ok());

    v1::ChangePasswordRequest change;
    change.set_old_password(password.toStdString());
    change.set_new_password("Quiet-river-stones");
    const auto reply = here.call(here.auth, &v1::AuthService::Stub::ChangePassword, change);
    QVERIFY(reply.ok());
    // Member already has a second factor, so unlike newcomer the session is unrestricted straight
    // after the change.
    QVERIFY(reply.message.session_unrestricted());
    QVERIFY(here.whoAmI().ok());
    QCOMPARE(elsewhere.whoAmI().code(), 16);
}

// An enrolled user must prove the old factor to begin and the new one to finish. The stored secret
// changes only at the second step.
void TestDevServerAuth::replacingFactorNeedsCurrentCode()
{
    DevServer server;
    IdentityClient client(server);
    QVERIFY(client.signIn(server, "member").ok());
    const QString oldSecret = totpSecretOf(server, "member");

    // A missing code and a wrong one are refused alike.
    for (const QString &code : {QString(), QString(oathCode(oldSecret) == "000000" ? "111111" : "000000")}) {
        v1::BeginEnrolmentRequest request;
        request.set_current_totp(code.toStdString());
        QCOMPARE(client.call(client.auth, &v1::AuthService::Stub::BeginEnrolment, request).code(), 3);
    }
    v1::BeginEnrolmentRequest begin;
    begin.set_current_totp(oathCode(oldSecret).toStdString());
    const auto offer = client.call(client.auth, &v1::AuthService::Stub::BeginEnrolment, begin);
    QVERIFY(offer.ok());
    const QString newSecret =
        QUrlQuery(QUrl(QString::fromStdString(offer.message.otpauth_uri()))).queryItemValue("secret");

    // Until confirmed, the old factor still signs in.
    IdentityClient meanwhile(server);
    QVERIFY(meanwhile.signIn(server, "member").ok());

    v1::CompleteEnrolmentRequest confirm;
    // Made from the new secret, which shows that the user's device has really taken it over.
    confirm.set_totp(oathCode(newSecret).toStdString());
    QVERIFY(client.call(client.auth, &v1::AuthService::Stub::CompleteEnrolment, confirm).ok());
    QCOMPARE(totpSecretOf(server, "member"), newSecret);
}

void TestDevServerAuth::ownSessions()
{
    DevServer server;
    IdentityClient client(server), other(server);
    QVERIFY(client.signIn(server, "member").ok());
    QVERIFY(other.signIn(server, "member").ok());

    // An empty request names no user and lists the caller's own sessions.
    const auto listed = client.call(client.sessions, &v1::SessionService::Stub::ListSessions, {});
    QVERIFY(listed.ok());
    QCOMPARE(listed.message.sessions_size(), 3); // the seeded one and these two
    int current = 0;
    for (const auto &s : listed.message.sessions()) {
        // Adds the flag as 0 or 1, so the total shows that exactly one session is marked as the
        // caller's.
        current += s.current();
        QCOMPARE(s.username(), std::string("member"));
        QVERIFY(!s.restricted());
    }
    QCOMPARE(current, 1);

    v1::ListSessionsRequest others;
    others.set_username("admin");
    QCOMPARE(client.call(client.sessions, &v1::SessionService::Stub::ListSessions, others).code(), 7);

    v1::EndAllSessionsRequest endOthers;
    endOthers.set_keep_current(true);
    const auto ended = client.call(client.sessions, &v1::SessionService::Stub::EndAllSessions, endOthers);
    // Three sessions less the kept one; the seeded session is ended too.
    QCOMPARE(ended.message.sessions_ended(), 2);
    QVERIFY(client.whoAmI().ok());
    QCOMPARE(other.whoAmI().code(), 16);

    QVERIFY(client.call(client.auth, &v1::AuthService::Stub::Logout, {}).ok());
    QCOMPARE(client.whoAmI().code(), 16);
}

// Ended, invented and empty tokens must all give status 16, so a client needs just one way of
// handling a lost session.
void TestDevServerAuth::endedSessionIsUnauthenticated()
{
    DevServer server;
    IdentityClient client(server);
    QVERIFY(client.signIn(server, "auditor").ok());
    QVERIFY(server.admin({"end-sessions", "auditor"}).startsWith("Ended 1 session"));
    QCOMPARE(client.whoAmI().code(), 16);

    client.token = "made-up-token";
    QCOMPARE(client.whoAmI().code(), 16);
    client.token.clear();
    QCOMPARE(client.whoAmI().code(), 16);
}

// Each row spoils one thing: the first trusts a different CA but keeps the name, the second keeps
// the CA and expects a different name.
void TestDevServerAuth::handshakeFails_data()
{
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<QString>("name");
    QTest::newRow("another CA") << true << "identity.quorvel.test";
    QTest::newRow("another server name") << false << "other.quorvel.test";
}

void TestDevServerAuth::handshakeFails()
{
    QFETCH(bool, otherCa);
    QFETCH(QString, name);
    DevServer server;
    QByteArray ca = server.caPem();
    QTemporaryDir pki;
    if (otherCa) {
        QProcess make;
        // Creates a second, unrelated CA in the temporary directory. The server keeps its own
        // certificate; only what the client trusts changes.
        make.start("bash", {QUORVEL_SOURCE_DIR "/tools/make-dev-certs.sh", pki.filePath("other"), name});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        QFile file(pki.filePath("other/ca.crt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ca = file.readAll();
    }
    IdentityClient client(server.address(), ca, name);
    // The credentials are right, so the failure comes from the connection: gRPC reports a failed
    // handshake as 14, and the login is never judged.
    QCOMPARE(client.login("admin", server.password("admin"), server.totp("admin")).code(), 14);
    IdentityClient trusted(server);
    // Shows that the server was up and reachable all along, so the 14 above was caused by the
    // client's TLS settings.
    QVERIFY(trusted.signIn(server, "admin").ok());
}

QTEST_GUILESS_MAIN(TestDevServerAuth)
#include "test_devserver_auth.moc"
