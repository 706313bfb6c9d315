// Interceptors of the development identity server act on every call before
// its handler: they read the client's metadata, add reply metadata, or answer
// the call themselves.
#include "IdentityClient.h"

#include "IdentityServer.h"
#include "seed/Seed.h"

#include <QFile>
#include <QTest>

using namespace quorvel::devserver;

namespace {

// A file that can't be opened gives an empty string, just as an empty file does.
std::string readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

class TestDevServerHooks : public QObject {
    Q_OBJECT

private slots:
    void interceptorsActBeforeHandlers();
};

void TestDevServerHooks::interceptorsActBeforeHandlers()
{
    // Directory, hooks and clientApps are declared before the server, so they outlive it; the
    // first hook writes to clientApps through a reference while calls are handled.
    Directory directory;
    seedDirectory(directory, *parseSeed("empty"));
    CallHooks hooks;
    std::vector<std::string> clientApps;
    // Watches without interfering: returning OK lets the call go on. Metadata values are not
    // zero-terminated, so the string is built from pointer and length.
    hooks.add([&](CallInfo &call) {
        const auto &metadata = call.context.client_metadata();
        if (auto it = metadata.find("x-test-app"); it != metadata.end())
            clientApps.emplace_back(it->second.data(), it->second.size());
        call.context.AddInitialMetadata("x-test-seen", std::string(call.method));
        return grpc::Status::OK;
    });
    // A status other than OK answers the call in place of the handler. The returned number is what
    // remove() needs later.
    const int refusing = hooks.add([](CallInfo &call) {
        if (call.method.ends_with("/WhoAmI"))
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Down for a test.");
        return grpc::Status::OK;
    });

    IdentityServer server(directory, hooks);
    const QString pki = quorvel::test::devPkiDir();
    const int port =
        server.start("127.0.0.1:0", {readFile(pki + "/server.crt"), readFile(pki + "/server.key")});
    QVERIFY(port > 0);
    QFile ca(pki + "/ca.crt");
    QVERIFY(ca.open(QIODevice::ReadOnly));
    IdentityClient client(QString("127.0.0.1:%1").arg(port), ca.readAll(), QUORVEL_IDENTITY_SERVER_NAME);

    // Login goes through the bare stub, because the metadata has to be set on the context
    // beforehand and read from it afterwards.
    grpc::ClientContext context;
    context.AddMetadata("x-test-app", "quorvel/1.0.0+10");
    v1::LoginResponse login;
    const auto status = client.auth->Login(&context, v1::LoginRequest(), &login);
    QCOMPARE(static_cast<int>(status.error_code()), 16); // the handler ran
    const auto seen = context.GetServerInitialMetadata().find("x-test-seen");
    QVERIFY(seen != context.GetServerInitialMetadata().end());
    QCOMPARE(std::string(seen->second.data(), seen->second.size()),
             std::string("/veltrin.identity.v1.AuthService/Login"));
    QCOMPARE(clientApps, std::vector<std::string>{"quorvel/1.0.0+10"});

    const auto refused = client.whoAmI();
    // 14, UNAVAILABLE, comes from the second hook; without a session the handler itself would say
    // 16.
    QCOMPARE(refused.code(), 14);
    QCOMPARE(refused.text(), QString("Down for a test."));

    // Taken out while the server runs, and the next call already goes past it.
    hooks.remove(refusing);
    QCOMPARE(client.whoAmI().code(), 16); // no session: the handler answers again
    server.shutdown();
}

QTEST_GUILESS_MAIN(TestDevServerHooks)
#include "test_devserver_hooks.moc"
