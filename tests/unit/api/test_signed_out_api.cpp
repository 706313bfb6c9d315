/*
 * Checks the API object that stands in while nobody is signed in: seven operations fail with code
 * 16 and the text "Sign in first.", a watch can be created but fails once its first element is
 * awaited, and close still completes normally.
 */
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "api/ApiError.h"
#include "api/SignedOutApi.h"
#include "tests/support/ApiFailure.h"
#include "tests/support/AwaitSync.h"

using namespace quorvel::api;
using quorvel::test::failureOf;

class SignedOutApiTest : public QObject {
    Q_OBJECT

private slots:
    void everyOperationAsksToSignIn()
    {
        SignedOutApi api;
        const QList<ApiError> failures{
            failureOf(api.login("admin", "pw", "123456")),
            failureOf(api.whoAmI()),
            failureOf(api.listPeople({})),
            failureOf(api.disablePerson("ada", 3, "left")),
            failureOf(api.setGrantExpiry("g1", std::nullopt, "why")),
            failureOf(api.listSessions()),
            failureOf(api.freeze("emergency")),
        };
        for (const auto &e : failures) {
            QCOMPARE(e.code(), 16);
            QCOMPARE(e.message(), QStringLiteral("Sign in first."));
        }
    }

    void streamsFailWhenListenedTo()
    {
        SignedOutApi api;
        auto stream = api.watch(0);
        // The lambda's captures live in the temporary closure, which lasts until the end of this
        // statement, so failureOf has to run the task to its end before it returns.
        const auto e = failureOf([&]() -> QCoro::Task<> {
            auto first = stream.begin();
            co_await std::move(first);
        }());
        QCOMPARE(e.code(), 16);
    }

    void closeSucceeds()
    {
        SignedOutApi api;
        quorvel::test::awaitSync(api.close());
    }
};

QTEST_GUILESS_MAIN(SignedOutApiTest)
#include "test_signed_out_api.moc"
