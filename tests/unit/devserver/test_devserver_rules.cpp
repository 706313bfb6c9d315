// The development identity server's own rules, without a network: one-time
// codes, passwords, seeds, lifetimes of sessions, grants and requests, the
// change logs and the export file format.
#include "auth/PasswordPolicy.h"
#include "auth/Totp.h"
#include "model/Directory.h"
#include "model/Rules.h"
#include "rpc/UpdateSignals.h"
#include "seed/Seed.h"
#include "services/AccessMatrix.h"
#include "services/AuditQuery.h"

#include <QTest>

using namespace quorvel::devserver;
using namespace std::chrono_literals;

// Tests about expiry hand Directory a lambda that reads a local time point, then move that
// variable and call expireSessions or expireDue themselves, so hours pass without waiting. Tests
// about the logs count sequence numbers from a known start or from a mark taken beforehand.
class TestDevServerRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without that
    // ending runs once per row. Renaming one of a pair without the other breaks the link.
    void totpMatchesRfc6238_data();
    void totpMatchesRfc6238();
    void totpAcceptsOneStepEitherSide();
    void base32_data();
    void base32();
    void passwordRefusal_data();
    void passwordRefusal();
    void seedChoice_data();
    void seedChoice();
    void largeSeedHoldsItsPeopleAndAuditEntries();
    void matrixAnswerShowsTheMomentItWasTaken();
    void sessionsRunOut_data();
    void sessionsRunOut();
    void changesAreRecordedInOrder();
    void eventLogKeepsTheNewest();
    void grantsAndRequestsRunOut();
    void resumingAfter_data();
    void resumingAfter();
    void csvFields_data();
    void csvFields();
    void consoleBuild_data();
    void consoleBuild();
};

void TestDevServerRules::totpMatchesRfc6238_data()
{
    QTest::addColumn<qint64>("unixTime");
    // The code is text, not a number, because leading zeros count: 081804 must not become 81804.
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
    // The secret goes in as raw ASCII bytes, not as base32. With the RFC's 30 s steps, time 59
    // lies in step 59 / 30 = 1, whose code is 287082.
    QCOMPARE(QString::fromStdString(totp::code("12345678901234567890", step)), code);
}

void TestDevServerRules::totpAcceptsOneStepEitherSide()
{
    const std::string secret = "12345678901234567890";
    // This is the last second of its step: 1111111109 = 37037036 * 30 + 29. The code of the next
    // step is accepted here although that step starts a second later.
    const TimePoint t{std::chrono::seconds(1111111109)};
    const auto step = totp::stepAt(t);
    // matchingStep answers with the step the code belongs to, not with the step of the clock, so a
    // code from the step before yields step - 1.
    for (int offset : {-1, 0, 1})
        QCOMPARE(totp::matchingStep(secret, totp::code(secret, step + offset), t),
                 std::optional(step + offset));
    for (int offset : {-2, 2})
        QVERIFY(!totp::matchingStep(secret, totp::code(secret, step + offset), t));
    // Both strings start like 081804, the right code for t. The first is a digit short and the
    // second has a letter in the last place, so a matching prefix is not enough.
    QVERIFY(!totp::matchingStep(secret, "08180", t));
    QVERIFY(!totp::matchingStep(secret, "08180x", t));
}

void TestDevServerRules::base32_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << ""
                           << "";
    // The output carries no padding. The 8 bits of "f", 01100110, split into 01100 and 110 filled
    // up to 11000, which are 12 and 24, or M and Y. Padded base32 would add six equals signs.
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
    // The length limits are inclusive at both ends: 12 and 128 pass, 11 and 129 do not.
    QTest::newRow("12 characters") << "Harbour-lamp" << false;
    QTest::newRow("11 characters") << "Harbour-lam" << true;
    // One letter repeated 128 times passes, so the policy sets no demand on the variety of
    // characters.
    QTest::newRow("128 characters") << QString(128, 'q') << false;
    QTest::newRow("129 characters") << QString(129, 'q') << true;
    // This has exactly 12 characters, so its length cannot be the reason for the refusal; the
    // comparison with common passwords ignores case.
    QTest::newRow("common, other case") << "PASSWORD1234" << true;
    QTest::newRow("user name inside, other case") << "x-Jonas.Weber-x" << true;
    QTest::newRow("the current one") << "Current-password-1" << true;
    QTest::newRow("12 UTF-16 units from 14 bytes") << QString::fromUtf8("Åkerö-ström!") << false;
}

void TestDevServerRules::passwordRefusal()
{
    QFETCH(QString, password);
    QFETCH(bool, refused);
    // The namespace has to be spelled out: inside this class the plain name finds the test slot of
    // the same name, which hides the free function.
    const auto refusal =
        quorvel::devserver::passwordRefusal(password.toStdString(), "jonas.weber", "Current-password-1");
    // An empty string means the password is accepted. A refusal is a sentence ready to show, hence
    // the check for the full stop.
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
    // A count must be at least one and must use up its whole field: nothing after the colon, or a
    // letter after the digits as in 12x, makes the whole text invalid.
    QTest::newRow("large:0") << "large:0" << false;
    QTest::newRow("large:") << "large:" << false;
    QTest::newRow("large:12x") << "large:12x" << false;
    // The second number is optional and sets the number of audit entries. When its colon is there,
    // the number has to follow, under the same rules as the first.
    QTest::newRow("large:100000:1000000") << "large:100000:1000000" << true;
    QTest::newRow("large:10:0") << "large:10:0" << false;
    QTest::newRow("large:10:") << "large:10:" << false;
    QTest::newRow("large:10:5x") << "large:10:5x" << false;
    QTest::newRow("other") << "full" << false;
}

void TestDevServerRules::seedChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(parseSeed(text.toStdString()).has_value(), valid);
}

void TestDevServerRules::largeSeedHoldsItsPeopleAndAuditEntries()
{
    Directory directory(Clock::now);
    // Dereferencing without a check relies on the text being one that parseSeed accepts. Here it
    // asks for 5 people and 1234 audit entries.
    seedDirectory(directory, *parseSeed("large:5:1234"));
    QCOMPARE(directory.people().size(), std::size_t(6)); // and admin
    // The count is the total of the log: creating the people and admin leaves no entries on top of
    // the 1234.
    QCOMPARE(directory.audit().entries().size(), std::size_t(1234));
}

// The answer is written after the lock is released: a change made meanwhile
// must not reach it, and the next answer must show it.
void TestDevServerRules::matrixAnswerShowsTheMomentItWasTaken()
{
    Directory directory(Clock::now);
    seedDirectory(directory, *parseSeed("demo"));
    v1::GetAccessMatrixRequest request;
    request.set_include_inactive(true);
    AccessMatrixSnapshot taken;
    QVERIFY(takeAccessMatrix(directory, request, taken).ok());
    std::string before;
    writeAccessMatrix(taken, before);

    // The test relies on the first person in the directory also being row 0 of the matrix, since
    // both name checks below read rows(0).
    PersonRecord *renamed = directory.person(directory.people().front()->username());
    const std::string oldName = renamed->person.display_name();
    // The record is changed in place, behind the snapshot's back. A snapshot that merely pointed
    // at the directory's records would write the new name into the second answer.
    renamed->person.set_display_name("Renamed Meanwhile");
    renamed->person.set_version(renamed->person.version() + 1);
    const std::size_t rowsBefore = taken.rows.size();

    std::string later;
    writeAccessMatrix(taken, later);
    // Comparing the serialized bytes covers all that was written, and shows that writing a
    // snapshot does not use it up.
    QVERIFY(later == before);
    v1::GetAccessMatrixResponse shown;
    QVERIFY(shown.ParseFromString(later));
    QCOMPARE(std::size_t(shown.rows_size()), rowsBefore);
    QCOMPARE(shown.rows(0).person().display_name(), oldName);
    QVERIFY(shown.apps_size() > 0);

    // A second snapshot, taken after the change, proves that the old name came from the first
    // snapshot and not from a rename that had no effect.
    AccessMatrixSnapshot next;
    QVERIFY(takeAccessMatrix(directory, request, next).ok());
    std::string after;
    writeAccessMatrix(next, after);
    v1::GetAccessMatrixResponse now;
    QVERIFY(now.ParseFromString(after));
    QCOMPARE(now.rows(0).person().display_name(), std::string("Renamed Meanwhile"));
}

void TestDevServerRules::sessionsRunOut_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("idleMinutes");
    QTest::addColumn<int>("lifetimeMinutes");
    // Both limits are in minutes: 30 idle and 720 in all for a full session, 15 and 60 for
    // somebody signing in for the first time.
    QTest::newRow("full session") << "admin" << 30 << 12 * 60;
    QTest::newRow("first sign-in") << "newcomer" << 15 << 60;
}

void TestDevServerRules::sessionsRunOut()
{
    QFETCH(QString, user);
    QFETCH(int, idleMinutes);
    QFETCH(int, lifetimeMinutes);
    TimePoint now = Clock::now();
    // The clock lambda reads now by reference, so moving the variable moves the directory's time.
    // The variable has to outlive the directory, hence it is declared first.
    Directory directory([&now] { return now; });
    seedDirectory(directory, *parseSeed("demo"));
    const PersonRecord &person = *directory.person(user.toStdString());
    const auto opened = directory.openSession(person, "127.0.0.1", "test");
    // The id is copied out because it is still needed for lookups and comparisons after the
    // session has ended.
    const std::string id = opened.record->session.id();
    const auto lastSeq = directory.events().lastSeq();

    // Used just before it would idle out, until its lifetime is nearly over.
    const auto step = std::chrono::minutes(idleMinutes) - 1min;
    // With limits 30 and 720 the step is 29 minutes and the loop runs 24 times, up to minute 696.
    // With 15 and 60 the step is 14 and it runs 4 times, up to minute 56.
    for (auto lived = step; lived < std::chrono::minutes(lifetimeMinutes); lived += step) {
        now += step;
        directory.expireSessions();
        QVERIFY(directory.session(id));
        directory.touch(*directory.session(id), "127.0.0.1");
    }
    // One more step reaches minute 725 or 70, past the lifetime, while the session was idle for
    // only 29 or 14 minutes. So it is the lifetime that ends it, however recently it was used.
    now += step;
    directory.expireSessions();
    QVERIFY(!directory.session(id));
    QVERIFY(!directory.sessionByToken(opened.token));
    const auto events = directory.events().after(lastSeq);
    QVERIFY(!events.empty());
    // The demo seed has sessions of its own that may end in the same stretch, so the test looks at
    // the last event instead of counting them.
    QCOMPARE(events.back().kind(), veltrin::identity::v1::IDENTITY_EVENT_KIND_SESSION_ENDED);
    QCOMPARE(events.back().session_id(), id);
    QCOMPARE(directory.audit().entries().back().action(), std::string("session.expire"));

    // Left alone, a new one ends after the idle time.
    const auto idle = directory.openSession(person, "127.0.0.1", "test");
    // One second past the idle limit, and far from the lifetime: the other way for a session to
    // end.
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
    // The listener is added after seeding and collects what the three rounds below publish, in the
    // order it arrives.
    directory.events().listen([&](const auto &event) { seen.push_back(event); });

    for (int i = 0; i < 3; ++i) {
        now += 1s;
        // One call writes one audit entry and publishes all the events in its list, so three
        // rounds give 3 entries and 6 events. The two logs number their items separately.
        directory.record({"admin", "127.0.0.1"}, personAudit("person.update", admin, admin),
                         {personEvent(veltrin::identity::v1::IDENTITY_EVENT_KIND_PERSON_UPDATED, admin),
                          personEvent(veltrin::identity::v1::IDENTITY_EVENT_KIND_PASSWORD_RESET, admin)});
    }
    QCOMPARE(directory.audit().lastSeq(), 3);
    QCOMPARE(directory.events().lastSeq(), 6);
    QCOMPARE(seen.size(), 6u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Sequence numbers start at 1 and leave no gaps, so the event at index 0 carries 1.
        QCOMPARE(seen[i].seq(), static_cast<std::int64_t>(i + 1));
        QCOMPARE(seen[i].actor(), std::string("admin"));
    }
    const auto &entry = directory.audit().entries().back();
    QCOMPARE(entry.actor(), std::string("admin"));
    QCOMPARE(entry.remote_address(), std::string("127.0.0.1"));
    // An audit entry and its events share one time. Since the clock moves a second per round, the
    // last entry can match only events of the last round.
    QCOMPARE(entry.time().seconds(), seen.back().time().seconds());
    QVERIFY(QString::fromStdString(entry.after_json()).contains("\"username\":\"admin\""));
}

void TestDevServerRules::eventLogKeepsTheNewest()
{
    // Room for three: after five appends the log holds 3, 4 and 5. Dropping old events does not
    // renumber the rest, so the last number is still 5.
    EventLog log(3);
    for (int i = 0; i < 5; ++i)
        log.append({});
    QCOMPARE(log.lastSeq(), 5);
    QCOMPARE(log.firstRetainedSeq(), 3);
    // The number given is excluded: after 3 come 4 and 5, and after the last one there is nothing.
    const auto after = log.after(3);
    QCOMPARE(after.size(), 2u);
    QCOMPARE(after.front().seq(), 4);
    QVERIFY(log.after(5).empty());
}

void TestDevServerRules::grantsAndRequestsRunOut()
{
    namespace v1 = veltrin::identity::v1;
    TimePoint now = Clock::now();
    Directory directory([&now] { return now; });
    seedDirectory(directory, *parseSeed("demo"));
    v1::Grant *contractor = nullptr;
    // The loop variable must be a reference, or the pointer would lead to a copy that expireDue
    // never touches. The pointer is read again after the grant has ended, so ended grants have to
    // stay in place.
    for (auto &grant : directory.grants())
        if (grant.username() == "hugo.lindqvist")
            contractor = &grant;
    QVERIFY(contractor);
    const TimePoint ends = fromTimestamp(contractor->expires_at());
    v1::ApprovalRequest *enable = directory.pendingAbout("omar.haddad").front();
    const auto events = directory.events().lastSeq();

    // The end is exact: a second before it the grant still holds, and at that very moment it is
    // over.
    now = ends - 1s;
    directory.expireDue();
    QVERIFY(!isSet(contractor->ended_at()));
    now = ends;
    directory.expireDue();
    QCOMPARE(fromTimestamp(contractor->ended_at()), ends);
    QCOMPARE(contractor->ended_by(), std::string("system"));
    // The seeded sessions ran out meanwhile too.
    auto after = directory.events().after(events);
    // Matching both kind and grant id picks out this grant's event from those of the sessions, and
    // there must be exactly one.
    const auto expired = std::count_if(after.begin(), after.end(), [&](const v1::IdentityEvent &e) {
        return e.kind() == v1::IDENTITY_EVENT_KIND_GRANT_EXPIRED && e.grant_id() == contractor->id();
    });
    QCOMPARE(expired, 1);
    // One grant and four sessions make five events, so nothing else may run out up to this moment.
    QCOMPARE(after.size(), static_cast<std::size_t>(expired) + 4); // and four sessions
    QCOMPARE(directory.audit().entries().back().action(), std::string("grant.expire"));

    QCOMPARE(enable->state(), v1::APPROVAL_STATE_PENDING);
    // A request lives 72 hours from when it was made, and the last moment already counts as
    // expired.
    now = fromTimestamp(enable->requested_at()) + 72h;
    directory.expireDue();
    QCOMPARE(enable->state(), v1::APPROVAL_STATE_EXPIRED);
    QCOMPARE(enable->decided_at().seconds(), enable->expires_at().seconds());
    // The request leaves the pending list but its record remains, since the test goes on reading
    // it through the pointer taken earlier.
    QVERIFY(directory.pendingAbout("omar.haddad").empty());
    after = directory.events().after(events);
    QVERIFY(std::any_of(after.begin(), after.end(), [&](const v1::IdentityEvent &e) {
        return e.kind() == v1::IDENTITY_EVENT_KIND_APPROVAL_CHANGED && e.request_id() == enable->id();
    }));
}

void TestDevServerRules::resumingAfter_data()
{
    QTest::addColumn<int>("retained");
    QTest::addColumn<int>("before"); // events before the restart; -1 for none
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("afterSeq");
    QTest::addColumn<bool>("resumable");

    QTest::newRow("the last one") << 10 << -1 << 5 << 5 << true;
    // Resuming needs the next event to be there still. With room for three and five appended, 3 to
    // 5 are kept: a reader who saw 2 misses nothing, while one who saw 1 would miss 2.
    QTest::newRow("just before the oldest kept") << 3 << -1 << 5 << 2 << true;
    QTest::newRow("older than the oldest kept") << 3 << -1 << 5 << 1 << false;
    QTest::newRow("ahead of the log") << 10 << -1 << 5 << 6 << false;
    // A restart cuts off all numbers given out before it, even the very last one, although nothing
    // was appended since.
    QTest::newRow("the last before a restart") << 10 << 5 << 0 << 5 << false;
    QTest::newRow("an earlier one before a restart") << 10 << 5 << 2 << 3 << false;
    // Numbering goes on across a restart: five before and two after give 6 and 7. A reader who saw
    // 6 belongs to the new run and gets 7.
    QTest::newRow("the first after a restart") << 10 << 5 << 2 << 6 << true;
}

void TestDevServerRules::resumingAfter()
{
    QFETCH(int, retained);
    QFETCH(int, before);
    QFETCH(int, appended);
    QFETCH(int, afterSeq);
    QFETCH(bool, resumable);
    EventLog log(static_cast<std::size_t>(retained));
    // Zero would still restart an empty log; -1 skips the restart altogether.
    if (before >= 0) {
        for (int i = 0; i < before; ++i)
            log.append({});
        log.restartEpoch();
    }
    for (int i = 0; i < appended; ++i)
        log.append({});
    QCOMPARE(log.canResumeAfter(afterSeq), resumable);
    if (resumable) {
        const auto rest = log.after(afterSeq);
        // A log that can resume must deliver the rest without a gap, so the count is the
        // difference of the numbers, such as 7 - 6 = 1.
        QCOMPARE(static_cast<int>(rest.size()), static_cast<int>(log.lastSeq()) - afterSeq);
    }
}

void TestDevServerRules::csvFields_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << "Left the team."
                           << "Left the team.";
    QTest::newRow("comma") << "Left, finally."
                           << "\"Left, finally.\"";
    // A field with a comma, a quote or a line break is put in quotes, and quotes inside it are
    // doubled. The line break itself is kept as it is, and an empty field gets no quotes.
    QTest::newRow("quotes") << "Said \"bye\""
                            << "\"Said \"\"bye\"\"\"";
    QTest::newRow("line break") << "one\r\ntwo"
                                << "\"one\r\ntwo\"";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDevServerRules::csvFields()
{
    QFETCH(QString, reason);
    QFETCH(QString, written);
    veltrin::identity::v1::AuditEntry entry;
    entry.set_seq(7);
    entry.set_reason(reason.toStdString());
    entry.set_request_id("r-1");
    // The line starts empty and is compared whole, so append adds one row ending in CR LF and no
    // header row.
    std::string line;
    ExportWriter(veltrin::identity::v1::EXPORT_FORMAT_CSV).append(entry, line);
    // seq, then ten empty fields, the reason and the request id.
    QCOMPARE(QString::fromStdString(line), "7,,,,,,,,,,," + written + ",r-1\r\n");
}

void TestDevServerRules::consoleBuild_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<long long>("build");

    // The build is the number after the plus sign, and it counts only when the product name is
    // quorvel. Whatever does not fit gives -1, not an error.
    QTest::newRow("the console") << "quorvel/1.0.0+10" << 10LL;
    QTest::newRow("another application") << "board/1.0.0+10" << -1LL;
    QTest::newRow("no build") << "quorvel/1.0.0" << -1LL;
    QTest::newRow("letters for a build") << "quorvel/1.0.0+ten" << -1LL;
    QTest::newRow("empty") << "" << -1LL;
}

void TestDevServerRules::consoleBuild()
{
    QFETCH(QString, header);
    QFETCH(long long, build);
    QCOMPARE(consoleBuildOf(header.toStdString()), build);
}

// No window system is needed, since this main creates only a QCoreApplication. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDevServerRules)
#include "test_devserver_rules.moc"
