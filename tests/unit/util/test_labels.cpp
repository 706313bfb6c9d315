/*
 * Checks the texts shown for enum values, approval requests and timestamps against exact English
 * strings. The table-driven tests come in pairs: Qt Test runs the slot whose name ends in _data
 * first, then the slot of the same name once per row, where QFETCH reads the columns by name and
 * type. initTestCase runs before them all and fixes the time zone and default locale for the
 * process, so the expected dates do not depend on the machine. Two helpers build the timestamps
 * and UTC instants for the date rows.
 */
#include <QTimeZone>
#include <QtTest>

#include <ctime>

#include "util/Dates.h"
#include "util/Labels.h"

using namespace quorvel;
namespace v1 = veltrin::identity::v1;

namespace {

// Seconds count from the Unix epoch and nanos add to them, so 0 and 0 is the epoch itself and also
// what an unset message reads as.
google::protobuf::Timestamp timestamp(qint64 seconds, int nanos)
{
    google::protobuf::Timestamp ts;
    ts.set_seconds(seconds);
    ts.set_nanos(nanos);
    return ts;
}

qint64 utcSeconds(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

class LabelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local time is Berlin's (two clock changes a year), and the system's language
        // is not English: the dates must still read in English.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again, in case it had already worked out a local zone.
        tzset();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void personState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("label");
        QTest::newRow("active") << int(v1::PERSON_STATE_ACTIVE) << "Active";
        QTest::newRow("disabled") << int(v1::PERSON_STATE_DISABLED) << "Disabled";
        QTest::newRow("offboarded") << int(v1::PERSON_STATE_OFFBOARDED) << "Offboarded";
        QTest::newRow("unspecified") << int(v1::PERSON_STATE_UNSPECIFIED) << "Unknown";
        QTest::newRow("a newer server's value") << 42 << "Unknown";
    }
    void personState()
    {
        QFETCH(int, state);
        QFETCH(QString, label);
        // The table carries a plain int so that a row can hold a number without an enumerator; the
        // cast turns it back here.
        QCOMPARE(personStateLabel(v1::PersonState(state)), label);
    }

    void approvalState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("label");
        QTest::newRow("pending") << int(v1::APPROVAL_STATE_PENDING) << "Pending";
        QTest::newRow("approved") << int(v1::APPROVAL_STATE_APPROVED) << "Approved";
        QTest::newRow("rejected") << int(v1::APPROVAL_STATE_REJECTED) << "Rejected";
        QTest::newRow("cancelled") << int(v1::APPROVAL_STATE_CANCELLED) << "Cancelled";
        QTest::newRow("expired") << int(v1::APPROVAL_STATE_EXPIRED) << "Expired";
        QTest::newRow("unspecified") << int(v1::APPROVAL_STATE_UNSPECIFIED) << "Unknown";
        QTest::newRow("a newer server's value") << 9 << "Unknown";
    }
    void approvalState()
    {
        QFETCH(int, state);
        QFETCH(QString, label);
        QCOMPARE(approvalStateLabel(v1::ApprovalState(state)), label);
    }

    void summary_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("summary");
        QTest::newRow("grant") << int(v1::APPROVAL_KIND_GRANT_ROLE) << "Give ada admin in board";
        QTest::newRow("enable") << int(v1::APPROVAL_KIND_ENABLE_PERSON) << "Enable ada";
        QTest::newRow("second factor")
            << int(v1::APPROVAL_KIND_RESET_SECOND_FACTOR) << "Reset the second factor of ada";
        QTest::newRow("extend") << int(v1::APPROVAL_KIND_EXTEND_GRANT) << "Extend ada's admin in board";
        QTest::newRow("unspecified") << int(v1::APPROVAL_KIND_UNSPECIFIED) << "Change for ada";
        QTest::newRow("a newer server's kind") << 17 << "Change for ada";
    }
    void summary()
    {
        QFETCH(int, kind);
        QFETCH(QString, summary);
        v1::ApprovalRequest request;
        request.set_kind(v1::ApprovalKind(kind));
        // Every row sets the person, role and application, so "Enable ada" also shows that the
        // summary leaves out details its kind does not need.
        request.set_target_username("ada");
        request.mutable_grant()->set_role("admin");
        request.mutable_grant()->set_app_id("board");
        QCOMPARE(requestSummary(request), summary);
    }

    // Names from the server are taken as they are, even when they look like placeholders.
    void summaryKeepsNamesAsTheyAre()
    {
        v1::ApprovalRequest request;
        request.set_kind(v1::APPROVAL_KIND_GRANT_ROLE);
        request.set_target_username("%2");
        request.mutable_grant()->set_role("%3");
        request.mutable_grant()->set_app_id("%1");
        // Each name is the marker of another position. Filling a pattern with chained QString::arg
        // calls would replace "%2" again after it had been inserted as the person, so the names
        // must go in together.
        QCOMPARE(requestSummary(request), QStringLiteral("Give %2 %3 in %1"));
    }

    void linkedStore_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("label");
        QTest::newRow("console") << int(v1::LINKED_STORE_CONSOLE) << "Console";
        QTest::newRow("activation") << int(v1::LINKED_STORE_ACTIVATION) << "Activation";
        QTest::newRow("status board") << int(v1::LINKED_STORE_STATUS_BOARD) << "Board";
        QTest::newRow("other") << int(v1::LINKED_STORE_OTHER) << "Other";
        QTest::newRow("unspecified") << int(v1::LINKED_STORE_UNSPECIFIED) << "Account";
        QTest::newRow("a newer server's value") << 8 << "Account";
    }
    void linkedStore()
    {
        QFETCH(int, store);
        QFETCH(QString, label);
        QCOMPARE(linkedStoreLabel(v1::LinkedStore(store)), label);
    }

    void timestamps_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("nanos");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << qint64(0) << 0 << "never";
        // Only zero seconds with zero nanos counts as absent. Berlin is one hour ahead of UTC
        // here, hence 01:00.
        QTest::newRow("five nanoseconds is not absent") << qint64(0) << 5 << "1 Jan 1970 01:00";
        // Whole milliseconds are kept by dropping the rest, never by rounding up.
        QTest::newRow("truncated, not rounded") << qint64(59) << 999'999'999 << "1 Jan 1970 01:00";
        QTest::newRow("winter time") << utcSeconds(2027, 3, 5, 8, 7) << 0 << "5 Mar 2027 09:07";
        // Summer time starts at 01:00 UTC. At 00:59 UTC the offset is one hour, giving 01:59; a
        // minute later it is two hours, giving 03:00.
        QTest::newRow("last minute before summer time")
            << utcSeconds(2027, 3, 28, 0, 59) << 0 << "28 Mar 2027 01:59";
        QTest::newRow("first minute of summer time")
            << utcSeconds(2027, 3, 28, 1, 0) << 0 << "28 Mar 2027 03:00";
        // Clocks go back at 01:00 UTC, so 00:30 plus two hours and 01:30 plus one hour both read
        // 02:30.
        QTest::newRow("02:30 in summer time") << utcSeconds(2027, 10, 31, 0, 30) << 0 << "31 Oct 2027 02:30";
        QTest::newRow("02:30 again in winter time")
            << utcSeconds(2027, 10, 31, 1, 30) << 0 << "31 Oct 2027 02:30";
    }
    void timestamps()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, nanos);
        QFETCH(QString, text);
        QCOMPARE(fmtTs(timestamp(seconds, nanos)), text);
    }

    void absentTimestampShowsTheCallersText()
    {
        // An empty text from the caller is kept and not replaced by "never".
        QCOMPARE(fmtTs(timestamp(0, 0), QString()), QString());
        QCOMPARE(fmtTs(timestamp(0, 5), QString()), QStringLiteral("1 Jan 1970 01:00"));
    }

    // A date-time in any zone is shown in local time.
    void dateTimeInLocalTime()
    {
        // 18:05 in New York is 22:05 UTC in July, and two hours more in Berlin crosses midnight,
        // so the day must change along with the hour.
        const QDateTime newYork(QDate(2027, 7, 4), QTime(18, 5), QTimeZone("America/New_York"));
        QCOMPARE(fmtDateTime(newYork), QStringLiteral("5 Jul 2027 00:05"));
    }
};

QTEST_APPLESS_MAIN(LabelsTest)
#include "test_labels.moc"
