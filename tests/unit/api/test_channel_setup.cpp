// Setting up the channel without any network: the CA asset, the refusal of an
// unusable CA, and the connection-age rule with a fake clock.

#include <QtTest>

#include <absl/synchronization/mutex.h>

#include "api/ApiError.h"
#include "api/GrpcAccessApi.h"
#include "api/PilotCa.h"
#include "api/UpdateChannel.h"
#include "quorvel/BuildConfig.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/GrpcThreads.h"

using namespace quorvel::api;

namespace {

QByteArray trustedCa()
{
    QFile file(QStringLiteral(QUORVEL_TEST_CA_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const ChannelTarget nowhere{QStringLiteral("127.0.0.1:9"), QStringLiteral("identity.quorvel.test")};

} // namespace

class ChannelSetupTest : public QObject {
    Q_OBJECT

private slots:
    void pilotCaSitsInTheBundleResources()
    {
        QCOMPARE(pilotCaPath(QStringLiteral("/Applications/Quorvel.app/Contents/MacOS")),
                 QStringLiteral("/Applications/Quorvel.app/Contents/Resources/assets/veltrin-ca.crt"));
    }

    void loadPilotCaReadsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("veltrin-ca.crt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(trustedCa());
        file.close();
        QCOMPARE(loadPilotCa(path), trustedCa());
    }

    // Start-up stops on a file that cannot serve as the trust root, not only on a missing one.
    void loadPilotCaRefusesAnUnusableFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("no certificate") << true << QByteArray("not a certificate\n");
        QTest::newRow("a key, not a certificate")
            << true
            << QByteArray(
                   "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n");
        QTest::newRow("broken block")
            << true << QByteArray("-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n");
    }

    void loadPilotCaRefusesAnUnusableFile()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("veltrin-ca.crt"));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        try {
            loadPilotCa(path);
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.code(), 2);
            QVERIFY2(e.message().contains(QStringLiteral("veltrin-ca.crt")), qPrintable(e.message()));
        }
    }

    void unusableCaIsRefusedBeforeAnyChannel_data()
    {
        QTest::addColumn<QByteArray>("ca");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not PEM") << QByteArray("hello");
        QTest::newRow("broken base64")
            << QByteArray("-----BEGIN CERTIFICATE-----\nMII*%\n-----END CERTIFICATE-----\n");
        QTest::newRow("not DER") << QByteArray(
            "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n");
        QTest::newRow("one good, one broken")
            << trustedCa() + "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n";
    }

    void unusableCaIsRefusedBeforeAnyChannel()
    {
        QFETCH(QByteArray, ca);
        QVERIFY_THROWS_EXCEPTION(ApiError, createChannel(ca, nowhere));
        QVERIFY_THROWS_EXCEPTION(ApiError, GrpcAccessApi(ca, {}, nowhere));
    }

    void usableCaMakesAChannelWithoutConnecting()
    {
        const auto channel = createChannel(trustedCa(), nowhere);
        QVERIFY(channel->forNewCall());
        QCOMPARE(channel->forNewCall()->GetState(false), GRPC_CHANNEL_IDLE);
    }

    void newCallsMoveToAFreshChannelOnceTheCurrentIs3000SecondsOld()
    {
        auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
        const auto channel = createChannel(trustedCa(), nowhere, [&] { return now; });
        now += std::chrono::hours(5); // age counts from the first call, not from creation
        const auto first = channel->forNewCall();
        now += UpdateChannel::maxConnectionAge - std::chrono::seconds(1);
        QCOMPARE(channel->forNewCall(), first);
        now += std::chrono::seconds(1);
        const auto second = channel->forNewCall();
        QVERIFY(second != first);
        now += UpdateChannel::maxConnectionAge - std::chrono::seconds(1);
        QCOMPARE(channel->forNewCall(), second);

        channel->shutDown();
        QVERIFY(!channel->forNewCall());
    }

    // gRPC's pools are those of a desktop client on any machine, not one thread per core
    // (two each, and a pool may add one while its threads are busy).
    void grpcThreadsDoNotFollowTheCores()
    {
        auto api = std::make_shared<GrpcAccessApi>(trustedCa(), std::function<void()>(), nowhere);
        QVERIFY_THROWS_EXCEPTION(ApiError, quorvel::test::awaitSync(api->whoAmI())); // refused
        const QString excess = quorvel::test::grpcPoolsBeyondDesktopSize();
        QVERIFY2(excess.isEmpty(), qPrintable(excess));
        quorvel::test::awaitSync(api->close());
    }

    // The order in which gRPC's locks are taken is not recorded: two taken in one order and
    // then in the other would otherwise stop the process as a deadlock.
    void lockOrderIsNotRecorded()
    {
        const auto channel = createChannel(trustedCa(), nowhere); // gRPC set up as the console has it
        absl::Mutex first;
        absl::Mutex second;
        for (const bool inOrder : {true, false}) {
            absl::Mutex &outer = inOrder ? first : second;
            absl::Mutex &inner = inOrder ? second : first;
            const absl::MutexLock outerLock(&outer);
            const absl::MutexLock innerLock(&inner);
        }
    }

    void buildSettingsTarget()
    {
        const auto target = ChannelTarget::fromBuildSettings();
        QVERIFY(target.address.endsWith(QLatin1Char(':') + QString::number(quorvel::build::identityPort)));
        QCOMPARE(target.serverName, QString::fromUtf8(quorvel::build::identityServerName));
    }
};

QTEST_GUILESS_MAIN(ChannelSetupTest)
#include "test_channel_setup.moc"
