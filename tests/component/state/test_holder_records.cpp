// Holders' records: read a few at a time, each read once, failures kept per person.
#include <QtTest>

#include "state/HolderRecords.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakeAccessApi.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Only the username is set: enough to tell whose record came back.
v1::GetPersonResponse recordOf(const QString &username)
{
    v1::GetPersonResponse record;
    record.mutable_person()->set_username(username.toStdString());
    return record;
}

// Gives user0, user1 and so on, so that index i names both a person and the answer held for that
// person's call.
QStringList people(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("user%1").arg(i);
    return names;
}

} // namespace

// Answers are queued on the fake before each read and used up in the order of the calls. So the
// order of names in a read decides who gets which reply, and a call too many shows in the count of
// getPerson.
class HolderRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Never more calls out than allowed; each answer lets the next person be asked for.
    void callsAtATime_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("holders");
        QTest::newRow("eight of twenty") << 8 << 20;
        // With 3 holders and 8 calls allowed, all three are asked for at once and no answer lets
        // another call go.
        QTest::newRow("fewer holders than calls") << 8 << 3;
        QTest::newRow("one at a time") << 1 << 4;
    }

    void callsAtATime()
    {
        QFETCH(int, calls);
        QFETCH(int, holders);
        auto api = std::make_shared<FakeAccessApi>();
        std::vector<std::shared_ptr<Deferred<v1::GetPersonResponse>>> answers;
        for (int i = 0; i < holders; ++i)
            answers.push_back(api->answers.getPerson.hold());
        auto records = std::make_shared<state::HolderRecords>(api, calls);
        const QStringList names = people(holders);
        auto read = records->read(names);
        QCoreApplication::processEvents();
        QCOMPARE(api->count(QStringLiteral("getPerson")), std::min(calls, holders));
        // asked() covers all names of the read, also the 12 of 20 still waiting for a free call.
        QCOMPARE(records->asked(), holders);
        QVERIFY(records->reading());

        for (int i = 0; i < holders; ++i) {
            answers[i]->resolve(recordOf(names[i]));
            QTRY_COMPARE(records->answered(), i + 1);
            // For 8 of 20 this is 9 after the first answer and 20 after the twelfth; from then on
            // the count stays.
            QCOMPARE(api->count(QStringLiteral("getPerson")), std::min(calls + i + 1, holders));
        }
        awaitSync(std::move(read));
        QVERIFY(!records->reading());
        // Each answer was resolved by index, so a record under the wrong name would show here.
        for (const auto &name : names)
            QCOMPARE(records->record(name)->person().username(), name.toStdString());
    }

    // A failed read is that person's; nobody is asked for twice, failed or not.
    void failuresKeptAndNobodyReadTwice()
    {
        auto api = std::make_shared<FakeAccessApi>();
        api->answers.getPerson.reply(recordOf(QStringLiteral("ada")));
        // Second in the queue, so it meets the second call, which is ben's.
        api->answers.getPerson.fail(api::ApiError(7, QStringLiteral("Not yours to read.")));
        auto records = std::make_shared<state::HolderRecords>(api);
        awaitSync(records->read({QStringLiteral("ada"), QStringLiteral("ben")}));
        QVERIFY(records->record(QStringLiteral("ada")));
        QVERIFY(!records->failure(QStringLiteral("ada")));
        QVERIFY(!records->record(QStringLiteral("ben")));
        QCOMPARE(records->failure(QStringLiteral("ben"))->message(), QStringLiteral("Not yours to read."));

        api->answers.getPerson.reply(recordOf(QStringLiteral("cleo")));
        awaitSync(records->read({QStringLiteral("ben"), QStringLiteral("ada"), QStringLiteral("cleo")}));
        // Two calls from the first read and one for cleo, whose reply was the only one queued;
        // ben's failure counts as known.
        QCOMPARE(api->count(QStringLiteral("getPerson")), 3);
        QCOMPARE(records->answered(), 3);
    }

    // What was forgotten (read or failed) is asked for again on the next read; the others
    // are not, and the counts stay those of what is known.
    void forgottenAreReadAgain()
    {
        auto api = std::make_shared<FakeAccessApi>();
        api->answers.getPerson.reply(recordOf(QStringLiteral("ada")));
        api->answers.getPerson.fail(api::ApiError(14, QStringLiteral("Unavailable.")));
        api->answers.getPerson.reply(recordOf(QStringLiteral("cleo")));
        auto records = std::make_shared<state::HolderRecords>(api);
        awaitSync(records->read({QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("cleo")}));
        QCOMPARE(records->answered(), 3);

        // The name nobody was not asked for, and forgetting it changes no count: 3 known less ada
        // and ben leaves 1, cleo.
        records->forget({QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("nobody")});
        QVERIFY(!records->record(QStringLiteral("ada")));
        QVERIFY(!records->failure(QStringLiteral("ben")));
        QCOMPARE(records->answered(), 1);
        QCOMPARE(records->asked(), 1);

        api->answers.getPerson.reply(recordOf(QStringLiteral("ada")));
        api->answers.getPerson.reply(recordOf(QStringLiteral("ben")));
        awaitSync(records->read({QStringLiteral("ada"), QStringLiteral("ben"), QStringLiteral("cleo")}));
        // Three calls before and two now, for ada and ben; cleo's record is still kept.
        QCOMPARE(api->count(QStringLiteral("getPerson")), 5);
        QVERIFY(records->record(QStringLiteral("ben")));
        QCOMPARE(records->answered(), 3);
        QVERIFY(!records->reading());
    }
};

QTEST_GUILESS_MAIN(HolderRecordsTest)
#include "test_holder_records.moc"
