// CSV fields as written to a file: quoting and formula neutralising.
#include "util/Csv.h"

#include <QtTest>

using namespace quorvel;

// Pins down the exact bytes a CSV value turns into, alone and within records. The rows of
// field_data pair a value with its expected bytes, and field sends each one through both csvField
// and CsvRecords, so the two ways of writing must agree. The remaining tests cover the commas
// between fields, the line end after each record, and the record count before and after take.
class CsvTest : public QObject {
    Q_OBJECT

private slots:
    void field_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << "mara.lind" << QByteArray("mara.lind");
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("spaces stay bare") << "Mara Lind" << QByteArray("Mara Lind");
        QTest::newRow("comma") << "Lind, Mara" << QByteArray("\"Lind, Mara\"");
        QTest::newRow("quote doubled") << "the \"boss\"" << QByteArray("\"the \"\"boss\"\"\"");
        QTest::newRow("line feed") << "two\nlines" << QByteArray("\"two\nlines\"");
        QTest::newRow("carriage return") << "a\rb" << QByteArray("\"a\rb\"");
        QTest::newRow("formula =") << "=1+2" << QByteArray("'=1+2");
        // Only the first character decides, so a phone number gets the apostrophe just as a real
        // formula does.
        QTest::newRow("formula +") << "+49 30 1234" << QByteArray("'+49 30 1234");
        QTest::newRow("formula -") << "-2" << QByteArray("'-2");
        QTest::newRow("formula @") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
        // The apostrophe goes in front of the value itself, so it lands inside the outer quotes;
        // only the value's own quotes are doubled.
        QTest::newRow("formula and quoting")
            << "=HYPERLINK(\"x\",\"y\")" << QByteArray("\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"");
        QTest::newRow("a sign inside is left") << "a=b-c" << QByteArray("a=b-c");
        // The expected literal is split after \xad because a hex escape swallows any hex digits
        // that follow, and the final a is one.
        QTest::newRow("UTF-8") << "Mateo García"
                               << QByteArray("Mateo Garc\xc3\xad"
                                             "a");
    }

    void field()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QCOMPARE(csvField(value), written);
        // The same field from UTF-8, as records are written from protocol strings.
        CsvRecords records;
        records.field(QByteArrayView(value.toUtf8()));
        records.endRecord();
        QCOMPARE(records.take(), written + "\r\n");
    }

    void recordEndsWithCrLf() { QCOMPARE(csvRecord({"a", "b,c", ""}), QByteArray("a,\"b,c\",\r\n")); }

    void recordsFollowOneAnother()
    {
        CsvRecords records;
        records.field(QByteArrayView("a"));
        records.field(QStringLiteral("=b"));
        records.endRecord();
        // An empty first field still takes its place, so the second record starts with a bare
        // comma.
        records.field(QByteArrayView(""));
        records.field(QByteArrayView("c\"d"));
        records.endRecord();
        QCOMPARE(records.records(), qsizetype(2));
        QCOMPARE(records.take(), QByteArray("a,'=b\r\n,\"c\"\"d\"\r\n"));
        QCOMPARE(records.records(), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(CsvTest)
#include "test_csv.moc"
