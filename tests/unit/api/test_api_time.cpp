#include <QTimeZone>
#include <QtTest>

#include "api/Time.h"

using namespace quorvel::api;

class ApiTimeTest : public QObject {
    Q_OBJECT

private slots:
    void instantOf_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("nanos");
        QTest::addColumn<qint64>("expectedMs"); // -1: none
        QTest::newRow("zero is none") << qint64(0) << 0 << qint64(-1);
        QTest::newRow("one millisecond") << qint64(0) << 1'000'000 << qint64(1);
        QTest::newRow("truncates nanos") << qint64(1) << 999'999'999 << qint64(1999);
        QTest::newRow("sub-millisecond only") << qint64(0) << 999'999 << qint64(0);
    }

    void instantOf()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, nanos);
        QFETCH(qint64, expectedMs);
        google::protobuf::Timestamp ts;
        ts.set_seconds(seconds);
        ts.set_nanos(nanos);
        const auto at = instant(ts);
        if (expectedMs < 0) {
            QVERIFY(!at.has_value());
            return;
        }
        QVERIFY(at.has_value());
        QCOMPARE(at->toMSecsSinceEpoch(), expectedMs);
        QCOMPARE(at->timeSpec(), Qt::UTC);
    }

    void localTimeTravelsAsUtc()
    {
        const QDateTime local(QDate(2026, 12, 16), QTime(10, 30), QTimeZone(3600)); // 09:30 UTC
        const auto ts = tsOf(local);
        QCOMPARE(ts.seconds(), local.toSecsSinceEpoch());
        QCOMPARE(instant(ts)->toUTC().time(), QTime(9, 30));
    }
};

QTEST_APPLESS_MAIN(ApiTimeTest)
#include "test_api_time.moc"
