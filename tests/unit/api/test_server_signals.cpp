#include <QtTest>

#include "api/ServerSignals.h"

using quorvel::api::MetadataMap;
using quorvel::api::ServerSignals;

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

class ServerSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void latestBuild_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("version and build") << QByteArray("1.0.1+11") << std::optional<int>(11);
        QTest::newRow("surrounding spaces") << QByteArray("  1.0.1+12 ") << std::optional<int>(12);
        QTest::newRow("last plus counts") << QByteArray("1.0+beta+13") << std::optional<int>(13);
        QTest::newRow("nothing before plus") << QByteArray("+11") << std::optional<int>();
        QTest::newRow("nothing after plus") << QByteArray("1.0.1+") << std::optional<int>();
        QTest::newRow("letters after plus") << QByteArray("1.0.1+11a") << std::optional<int>();
        QTest::newRow("no plus") << QByteArray("11") << std::optional<int>();
        QTest::newRow("too large") << QByteArray("1+99999999999") << std::optional<int>();
    }

    void latestBuild()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<int>, expected);
        const auto read = ServerSignals::fromMetadata({{"x-veltrin-app-latest", value}});
        QCOMPARE(read.latestBuild, expected);
        QVERIFY(!read.minimumBuild);
        QVERIFY(!read.refusal);
    }

    void minimumBuild_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("plain") << QByteArray("11") << std::optional<int>(11);
        QTest::newRow("surrounding spaces") << QByteArray(" 11 ") << std::optional<int>(11);
        QTest::newRow("version form") << QByteArray("1.0.1+11") << std::optional<int>();
        QTest::newRow("empty") << QByteArray("") << std::optional<int>();
        QTest::newRow("word") << QByteArray("eleven") << std::optional<int>();
    }

    void minimumBuild()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(ServerSignals::fromMetadata({{"x-veltrin-app-minimum", value}}).minimumBuild, expected);
    }

    void refusal_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("reason") << QByteArray("9")
                                << QByteArray("app-update-required: Build 10 leaks tokens.")
                                << std::optional<QString>("Build 10 leaks tokens.");
        QTest::newRow("empty reason")
            << QByteArray("9") << QByteArray("app-update-required:") << std::optional<QString>("");
        QTest::newRow("percent-encoded space")
            << QByteArray("9") << QByteArray("app-update-required:%20Please%20update.")
            << std::optional<QString>("Please update.");
        QTest::newRow("encoded UTF-8")
            << QByteArray("9") << QByteArray("app-update-required: Gr%C3%BC%C3%9Fe")
            << std::optional<QString>(QStringLiteral("Grüße"));
        QTest::newRow("leading whitespace")
            << QByteArray("9") << QByteArray("%20 app-update-required: x") << std::optional<QString>("x");
        QTest::newRow("bad escape kept undecoded")
            << QByteArray("9") << QByteArray("app-update-required: 100%") << std::optional<QString>("100%");
        QTest::newRow("other message")
            << QByteArray("9") << QByteArray("The service is frozen.") << std::optional<QString>();
        QTest::newRow("marker not at start")
            << QByteArray("9") << QByteArray("x app-update-required: y") << std::optional<QString>();
        QTest::newRow("other status")
            << QByteArray("3") << QByteArray("app-update-required: x") << std::optional<QString>();
        QTest::newRow("status not exactly 9")
            << QByteArray(" 9") << QByteArray("app-update-required: x") << std::optional<QString>();
    }

    void refusal()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, message);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ServerSignals::fromMetadata({{"grpc-status", status}, {"grpc-message", message}}).refusal,
                 expected);
    }

    void refusalWithoutMessage()
    {
        QCOMPARE(ServerSignals::fromMetadata({{"grpc-status", "9"}}).refusal, std::optional<QString>());
    }

    void allThreeTogether()
    {
        const MetadataMap metadata{{"content-type", "application/grpc"},
                                   {"x-veltrin-app-latest", "1.0.2+12"},
                                   {"x-veltrin-app-minimum", "11"},
                                   {"grpc-status", "9"},
                                   {"grpc-message", "app-update-required: too old"}};
        const auto read = ServerSignals::fromMetadata(metadata);
        QCOMPARE(read, (ServerSignals{12, 11, QStringLiteral("too old")}));
        QVERIFY(!read.isEmpty());
        QVERIFY(ServerSignals::fromMetadata({{"content-type", "application/grpc"}}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ServerSignalsTest)
#include "test_server_signals.moc"
