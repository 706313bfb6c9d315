// The network library as the console uses it: a process that links the App library alone
// has no gRPC until the first session's API is made; then the library loads with every
// symbol it needs found in the App library, and gRPC's pools are a desktop client's.
#include <QtTest>

#include "api/ApiError.h"
#include "api/ServerApi.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/GrpcThreads.h"

using namespace quorvel::api;

namespace {

QByteArray trustedCa()
{
    QFile file(QStringLiteral(QUORVEL_TEST_CA_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool mapped(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromLatin1(maps.readAll()).contains(name);
}

} // namespace

class ServerApiLibraryTest : public QObject {
    Q_OBJECT

private slots:
    // First: whatever loads the library counts as its first use.
    void loadsOnlyWhenAskedAndResolvesEverySymbol()
    {
        QVERIFY(QFileInfo::exists(serverApiLibraryPath()));
        QVERIFY(!mapped(QStringLiteral("libgrpc")));
        QVERIFY(!mapped(QFileInfo(serverApiLibraryPath()).fileName()));
        // Every symbol bound now: one the App library lacks fails the load here, not at the
        // first call that needs it in the middle of a session.
        QLibrary library(serverApiLibraryPath());
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        QVERIFY(library.resolve(serverApiEntryName));
        QVERIFY(mapped(QStringLiteral("libgrpc")));
    }

    // The library's own gpr_cpu_num_cores takes the place of gRPC's, as it does where gRPC
    // is linked into the program (test_channel_setup).
    void grpcThreadsDoNotFollowTheCores()
    {
        const ChannelTarget nowhere{QStringLiteral("127.0.0.1:9"), QStringLiteral("identity.quorvel.test")};
        const auto api = makeServerApi({trustedCa(), {}, nowhere});
        QVERIFY_THROWS_EXCEPTION(ApiError, quorvel::test::awaitSync(api->whoAmI())); // refused
        const QString excess = quorvel::test::grpcPoolsBeyondDesktopSize();
        QVERIFY2(excess.isEmpty(), qPrintable(excess));
        quorvel::test::awaitSync(api->close());
    }

    // What making the API refuses reaches the caller as before the library was apart.
    void anUnusableAuthorityIsRefusedAsItWas()
    {
        try {
            makeServerApi({QByteArray("not a certificate"), {}, ChannelTarget::fromBuildSettings()});
            QFAIL("made an API without a usable authority");
        } catch (const ApiError &error) {
            QCOMPARE(error.code(), 2);
        }
    }
};

QTEST_GUILESS_MAIN(ServerApiLibraryTest)
#include "test_server_api_library.moc"
