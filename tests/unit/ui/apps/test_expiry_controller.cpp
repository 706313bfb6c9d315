/*
 * Checks how ExpiryController turns a chosen mode, a typed date and a time zone into an expiry in
 * UTC. Each row fixes the current moment and the zone, so results do not depend on the machine.
 * value() has three outcomes, a moment, an empty optional for no expiry, or an ExpiryError, and
 * the rows cover them all.
 */
#include <QSignalSpy>
#include <QtTest>

#include "kit/VeltrinTextField.h"
#include "ui/apps/ExpiryController.h"

using namespace quorvel::ui;

namespace {

// The text has no offset, so Qt first reads it as local time. setTimeZone keeps the clock reading
// and relabels it as UTC; converting with toUTC() would shift it by the machine's own offset.
QDateTime utc(const char *iso)
{
    auto at = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    at.setTimeZone(QTimeZone::utc());
    return at;
}

} // namespace

class ExpiryControllerTest : public QObject {
    Q_OBJECT

private slots:
    void value_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected"); // invalid: no expiry
        QTest::addColumn<QString>("error");      // empty: no failure

        const QByteArray berlin = "Europe/Berlin";     // UTC+1 in winter
        const QByteArray newYork = "America/New_York"; // UTC-5 in winter
        const QDateTime noon = utc("2027-01-10T12:00:00");
        const QString format = ExpiryController::formatMessage;
        const QString past = ExpiryController::pastMessage;

        QTest::newRow("no expiry") << "none"
                                   << "" << berlin << noon << QDateTime() << "";
        // In the fixed modes the mode text is itself the number of days, counted from now, so the
        // time of day in UTC stays 12:00.
        QTest::newRow("7 days") << "7"
                                << "" << berlin << noon << utc("2027-01-17T12:00:00") << "";
        QTest::newRow("30 days") << "30"
                                 << "" << berlin << noon << utc("2027-02-09T12:00:00") << "";
        QTest::newRow("90 days") << "90"
                                 << "" << berlin << noon << utc("2027-04-10T12:00:00") << "";
        QTest::newRow("1 year") << "365"
                                << "" << berlin << noon << utc("2028-01-10T12:00:00") << "";
        // 2028 is a leap year: 365 days from 1 February 2028 end on 31 January 2029.
        QTest::newRow("1 year across a leap day")
            << "365"
            << "" << berlin << utc("2028-02-01T08:30:00") << utc("2029-01-31T08:30:00") << "";
        // Days are counted in seconds, so a change to summer time does not move the hour in UTC.
        QTest::newRow("90 days across summer time")
            << "90"
            << "" << berlin << utc("2027-03-01T08:00:00") << utc("2027-05-30T08:00:00") << "";

        // The offset is that of the typed day, not of now: on 31 March Berlin is already at UTC+2,
        // so 23:59 there is 21:59 UTC.
        QTest::newRow("a date is 23:59 local time")
            << "date"
            << "2027-03-31" << berlin << noon << utc("2027-03-31T21:59:00") << "";
        QTest::newRow("surrounding spaces are ignored")
            << "date"
            << " 2027-03-31 " << berlin << noon << utc("2027-03-31T21:59:00") << "";
        // It is 23:58 in Berlin, so today's end still lies one minute ahead and is accepted.
        QTest::newRow("today before 23:59")
            << "date"
            << "2027-01-10" << berlin << utc("2027-01-10T22:58:00") << utc("2027-01-10T22:59:00") << "";
        // It is 23:59:30 in Berlin. The expiry falls on 23:59:00, half a minute ago, so today is
        // refused as past.
        QTest::newRow("today after 23:59")
            << "date"
            << "2027-01-10" << berlin << utc("2027-01-10T22:59:30") << QDateTime() << past;
        // At 03:00 UTC it is still the evening before in New York: that day is today there.
        QTest::newRow("today is the local day")
            << "date"
            << "2027-01-15" << newYork << utc("2027-01-16T03:00:00") << utc("2027-01-16T04:59:00") << "";
        // A well-formed date gets past the format check and fails for lying behind now, hence the
        // other message.
        QTest::newRow("yesterday") << "date"
                                   << "2027-01-09" << berlin << noon << QDateTime() << past;
        QTest::newRow("leap day that exists")
            << "date"
            << "2028-02-29" << berlin << noon << utc("2028-02-29T22:59:00") << "";
        // A day that does not exist is refused, not moved on to 2 March, and gets the same message
        // as a badly typed one.
        QTest::newRow("day not in the calendar") << "date"
                                                 << "2027-02-30" << berlin << noon << QDateTime() << format;
        QTest::newRow("day 00") << "date"
                                << "2027-03-00" << berlin << noon << QDateTime() << format;
        QTest::newRow("month 13") << "date"
                                  << "2027-13-01" << berlin << noon << QDateTime() << format;
        // Month and day need two digits each, even where one digit would be unambiguous.
        QTest::newRow("one-digit month") << "date"
                                         << "2027-3-05" << berlin << noon << QDateTime() << format;
        QTest::newRow("one-digit day") << "date"
                                       << "2027-03-5" << berlin << noon << QDateTime() << format;
        QTest::newRow("other order") << "date"
                                     << "31.03.2027" << berlin << noon << QDateTime() << format;
        QTest::newRow("nothing typed") << "date"
                                       << "" << berlin << noon << QDateTime() << format;
        // These are Arabic-Indic digits spelling 2027-03-31. Digits outside ASCII are refused
        // although Unicode counts them as digits.
        QTest::newRow("other digits")
            << "date" << QString::fromUtf8("٢٠٢٧-٠٣-٣١") << berlin << noon << QDateTime() << format;
    }
    void value()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        QFETCH(QString, error);

        ExpiryController expiry(mode, QTimeZone(zone));
        expiry.date()->setText(typed);
        try {
            const auto value = expiry.value(now);
            // Reached when value() did not throw, so a row that expects an error must fail here.
            QVERIFY2(error.isEmpty(), "no failure where one was due");
            QCOMPARE(value.has_value(), expected.isValid());
            if (value) {
                // Comparing two QDateTime values compares the moments, whatever their zones, so
                // UTC has to be checked separately.
                QCOMPARE(value->timeSpec(), Qt::UTC);
                QCOMPARE(*value, expected);
            }
        } catch (const ExpiryError &failure) {
            // A throw in a row without an expected error fails and prints the message that came
            // with it.
            QVERIFY2(!error.isEmpty(), qPrintable(failure.message()));
            QCOMPARE(failure.message(), error);
        }
    }

    // The typed date counts only in "On a date".
    void typedDateIgnoredInOtherModes()
    {
        ExpiryController expiry;
        expiry.date()->setText(QStringLiteral("not a date"));
        // A new controller starts without an expiry. The unreadable text in the date field must
        // neither throw nor give a value.
        QVERIFY(!expiry.value(utc("2027-01-10T12:00:00")));
        // The spy is set up after the text was entered, so the one signal counted comes from
        // setMode.
        QSignalSpy changed(&expiry, &ExpiryController::changed);
        expiry.setMode(QStringLiteral("7"));
        QCOMPARE(changed.count(), 1);
        // The bad text is still in the field, but the 7-day mode must not look at it.
        QCOMPARE(*expiry.value(utc("2027-01-10T12:00:00")), utc("2027-01-17T12:00:00"));
    }
};

QTEST_GUILESS_MAIN(ExpiryControllerTest)
#include "test_expiry_controller.moc"
