#include <QtTest>

#include "api/ApiError.h"

using quorvel::api::ApiError;

class ApiErrorTest : public QObject {
    Q_OBJECT

private slots:
    void fromStatus_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("statusMessage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unreachable with text")
            << 14 << "connection refused"
            << "Cannot reach the identity service (connection refused). Nothing was changed; try again.";
        QTest::newRow("unreachable without text")
            << 14 << ""
            << "Cannot reach the identity service (UNAVAILABLE). Nothing was changed; try again.";
        QTest::newRow("not offered ignores server text")
            << 12 << "method not found"
            << "This server does not offer that yet. Update qel-identity and try again.";
        QTest::newRow("server text passes through") << 9 << "The service is frozen."
                                                    << "The service is frozen.";
        QTest::newRow("empty text gets status name") << 10 << ""
                                                     << "ABORTED";
        QTest::newRow("unknown number") << 42 << ""
                                        << "UNKNOWN";
    }

    void fromStatus()
    {
        QFETCH(int, code);
        QFETCH(QString, statusMessage);
        QFETCH(QString, expected);
        const auto e = ApiError::fromStatus(code, statusMessage);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.message(), expected);
    }

    void fromAnyFailure()
    {
        const ApiError original = ApiError::fromStatus(14, "down");
        const auto again = ApiError::from(std::make_exception_ptr(original));
        QCOMPARE(again.code(), 14);
        QCOMPARE(again.message(), original.message()); // not wrapped twice

        const auto other = ApiError::from(std::make_exception_ptr(std::runtime_error("disk full")));
        QCOMPARE(other.code(), 2);
        QCOMPARE(other.message(), QStringLiteral("disk full"));
    }

    void secondFactor_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("required");
        QTest::newRow("16 lower") << 16 << "A second factor is required." << true;
        QTest::newRow("16 capitals") << 16 << "SECOND FACTOR MISSING" << true;
        QTest::newRow("3 same words") << 3 << "second factor" << false;
        QTest::newRow("16 other") << 16 << "Wrong user name or password." << false;
    }

    void secondFactor()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, required);
        QCOMPARE(ApiError(code, message).isSecondFactorRequired(), required);
    }
};

QTEST_APPLESS_MAIN(ApiErrorTest)
#include "test_api_error.moc"
