// The development identity server's own rules, without a network: one-time
// codes, passwords, seeds, session lifetimes and the change logs.
#include "auth/PasswordPolicy.h"
#include "auth/Totp.h"
#include "model/Directory.h"
#include "model/Rules.h"
#include "seed/Seed.h"

#include <QTest>

using namespace quorvel::devserver;
using namespace std::chrono_literals;

class TestDevServerRules : public QObject {
    Q_OBJECT

private slots:
    void totpMatchesRfc6238_data();
    void totpMatchesRfc6238();
    void totpAcceptsOneStepEitherSide();
    void base32_data();
    void base32();
    void passwordRefusal_data();
    void passwordRefusal();
    void seedChoice_data();
    void seedChoice();
    void sessionsRunOut_data();
    void sessionsRunOut();
    void changesAreRecordedInOrder();
    void eventLogKeepsTheNewest();
};

void TestDevServerRules::totpMatchesRfc6238_data()
{
    QTest::addColumn<qint64>("unixTime");
    QTest::addColumn<QString>("code");
    // The SHA-1 vectors of RFC 6238, last six digits.
    QTest::newRow("59") << 59LL << "287082";
    QTest::newRow("1111111109") << 1111111109LL << "081804";
    QTest::newRow("1111111111") << 1111111111LL << "050471";
    QTest::newRow("1234567890") << 1234567890LL << "005924";
    QTest::newRow("2000000000") << 2000000000LL << "279037";
    QTest::newRow("20000000000") << 20000000000LL << "353130";
}

void TestDevServerRules::totpMatchesRfc6238()
{
    QFETCH(qint64, unixTime);
    QFETCH(QString, code);
    // The last vector lies beyond what a nanosecond clock can hold.
    const std::int64_t step = unixTime < 10000000000LL
                                  ? totp::stepAt(TimePoint{std::chrono::seconds(unixTime)})
                                  : unixTime / totp::period;
    QCOMPARE(QString::fromStdString(totp::code("12345678901234567890", step)), code);
}

void TestDevServerRules::totpAcceptsOneStepEitherSide()
{
    const std::string secret = "12345678901234567890";
    const TimePoint t{std::chrono::seconds(1111111109)};
    const auto step = totp::stepAt(t);
    for (int offset : {-1, 0, 1})
        QCOMPARE(totp::matchingStep(secret, totp::code(secret, step + offset), t),
                 std::optional(step + offset));
    for (int offset : {-2, 2})
        QVERIFY(!totp::matchingStep(secret, totp::code(secret, step + offset), t));
    QVERIFY(!totp::matchingStep(secret, "08180", t));
    QVERIFY(!totp::matchingStep(secret, "08180x", t));
}

void TestDevServerRules::base32_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("f") << "f"
                       << "MY";
    QTest::newRow("fo") << "fo"
                        << "MZXQ";
    QTest::newRow("foo") << "foo"
                         << "MZXW6";
    QTest::newRow("foob") << "foob"
                          << "MZXW6YQ";
    QTest::newRow("fooba") << "fooba"
                           << "MZXW6YTB";
    QTest::newRow("foobar") << "foobar"
                            << "MZXW6YTBOI";
}

void TestDevServerRules::base32()
{
    QFETCH(QString, bytes);
    QFETCH(QString, encoded);
    QCOMPARE(QString::fromStdString(totp::base32(bytes.toStdString())), encoded);
}

void TestDevServerRules::passwordRefusal_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refused");
    QTest::newRow("12 characters") << "Harbour-lamp" << false;
    QTest::newRow("11 characters") << "Harbour-lam" << true;
    QTest::newRow("128 characters") << QString(128, 'q') << false;
    QTest::newRow("129 characters") << QString(129, 'q') << true;
    QTest::newRow("common, other case") << "PASSWORD1234" << true;
    QTest::newRow("user name inside, other case") << "x-Jonas.Weber-x" << true;
    QTest::newRow("the current one") << "Current-password-1" << true;
    QTest::newRow("12 UTF-16 units from 14 bytes") << QString::fromUtf8("Åkerö-ström!") << false;
}

void TestDevServerRules::passwordRefusal()
{
    QFETCH(QString, password);
    QFETCH(bool, refused);
    const auto refusal =
        quorvel::devserver::passwordRefusal(password.toStdString(), "jonas.weber", "Current-password-1");
    QCOMPARE(!refusal.empty(), refused);
    if (refused)
        QVERIFY(QString::fromStdString(refusal).endsWith('.'));
}

void TestDevServerRules::seedChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("demo") << "demo" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("large:10000") << "large:10000" << true;
    QTest::newRow("large:0") << "large:0" << false;
    QTest::newRow("large:") << "large:" << false;
    QTest::newRow("large:12x") << "large:12x" << false;
    QTest::newRow("other") << "full" << false;
}

void TestDevServerRules::seedChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(parseSeed(text.toStdString()).has_value(), valid);
}

void TestDevServerRules::sessionsRunOut_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("idleMinutes");
    QTest::addColumn<int>("lifetimeMinutes");
    QTest::newRow("full session") << "admin" << 30 << 12 * 60;
    QTest::newRow("first sign-in") << "newcomer" << 15 << 60;
}

void TestDevServerRules::sessionsRunOut()
{
    QFETCH(QString, user);
    QFETCH(int, idleMinutes);
    QFETCH(int, lifetimeMinutes);
    TimePoint now = Clock::now();
    Directory directory([&now] { return now; });
    seedDirectory(directory, *parseSeed("demo"));
    const PersonRecord &person = *directory.person(user.toStdString());
    const auto opened = directory.openSession(person, "127.0.0.1", "test");
    const std::string id = opened.record->session.id();
    const auto lastSeq = directory.events().lastSeq();

    // Used just before it would idle out, until its lifetime is nearly over.
    const auto step = std::chrono::minutes(idleMinutes) - 1min;
    for (auto lived = step; lived < std::chrono::minutes(lifetimeMinutes); lived += step) {
        now += step;
        directory.expireSessions();
        QVERIFY(directory.session(id));
        directory.touch(*directory.session(id), "127.0.0.1");
    }
    now += step;
    directory.expireSessions();
    QVERIFY(!directory.session(id));
    QVERIFY(!directory.sessionByToken(opened.token));
    const auto events = directory.events().after(lastSeq);
    QVERIFY(!events.empty());
    QCOMPARE(events.back().kind(), veltrin::identity::v1::IDENTITY_EVENT_KIND_SESSION_ENDED);
    QCOMPARE(events.back().session_id(), id);
    QCOMPARE(directory.audit().entries().back().action(), std::string("session.expire"));

    // Left alone, a new one ends after the idle time.
    const auto idle = directory.openSession(person, "127.0.0.1", "test");
    now += std::chrono::minutes(idleMinutes) + 1s;
    directory.expireSessions();
    QVERIFY(!directory.sessionByToken(idle.token));
}

void TestDevServerRules::changesAreRecordedInOrder()
{
    TimePoint now = Clock::now();
    Directory directory([&now] { return now; });
    seedDirectory(directory, *parseSeed("empty"));
    const auto &admin = directory.person("admin")->person;
    std::vector<veltrin::identity::v1::IdentityEvent> seen;
    directory.events().listen([&](const auto &event) { seen.push_back(event); });

    for (int i = 0; i < 3; ++i) {
        now += 1s;
        directory.record({"admin", "127.0.0.1"}, personAudit("person.update", admin, admin),
                         {personEvent(veltrin::identity::v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, admin),
                          personEvent(veltrin::identity::v1::IDENTITY_EVENT_KIND_PASSWORD_RESET, admin)});
    }
    QCOMPARE(directory.audit().lastSeq(), 3);
    QCOMPARE(directory.events().lastSeq(), 6);
    QCOMPARE(seen.size(), 6u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].seq(), static_cast<std::int64_t>(i + 1));
        QCOMPARE(seen[i].actor(), std::string("admin"));
    }
    const auto &entry = directory.audit().entries().back();
    QCOMPARE(entry.actor(), std::string("admin"));
    QCOMPARE(entry.remote_address(), std::string("127.0.0.1"));
    QCOMPARE(entry.time().seconds(), seen.back().time().seconds());
    QVERIFY(QString::fromStdString(entry.after_json()).contains("\"username\":\"admin\""));
}

void TestDevServerRules::eventLogKeepsTheNewest()
{
    EventLog log(3);
    for (int i = 0; i < 5; ++i)
        log.append({});
    QCOMPARE(log.lastSeq(), 5);
    QCOMPARE(log.firstRetainedSeq(), 3);
    const auto after = log.after(3);
    QCOMPARE(after.size(), 2u);
    QCOMPARE(after.front().seq(), 4);
    QVERIFY(log.after(5).empty());
}

QTEST_GUILESS_MAIN(TestDevServerRules)
#include "test_devserver_rules.moc"
