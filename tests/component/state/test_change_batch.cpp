// A batch of changes: a few out at a time, each sent once, every outcome kept, Cancel
// stops what is not sent yet.
#include <QtTest>

#include "state/ChangeBatch.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakeAccessApi.h"

using namespace quorvel;
using namespace quorvel::test;
using Outcome = state::ChangeBatch::Outcome;

namespace {

// Each change disables one person through the fake; the answer decides its outcome.
std::shared_ptr<state::ChangeBatch> disabling(const std::shared_ptr<FakeAccessApi> &api, int people,
                                              int calls = 4)
{
    // The limit of calls out at once; with the default of 4, ten changes begin with four calls and
    // each answer frees one place.
    auto batch = std::make_shared<state::ChangeBatch>(calls);
    for (int i = 0; i < people; ++i) {
        const QString username = QStringLiteral("user%1").arg(i);
        // The lambda's captures live in the closure, not in the coroutine frame, so the closure
        // has to outlive its task. Both are held by value, so neither the loop variable nor the
        // caller's pointer needs to last.
        batch->add(username, [api, username]() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
            auto call = api->disablePerson(username, 1, QStringLiteral("Leaver"));
            // A failed call throws here, so the empty result below, which counts as done, is
            // reached only after a real answer.
            co_await std::move(call);
            co_return std::nullopt;
        });
    }
    return batch;
}

} // namespace

// Each test makes its own batch, and its own fake where it needs one, so nothing carries over to
// the next. Held answers keep calls open until the test resolves them, which stops the batch at a
// known point where its counts can be checked.
class ChangeBatchTest : public QObject {
    Q_OBJECT

private slots:
    // Never more than the allowed calls out; each answer lets the next one go.
    void callsAtATime()
    {
        auto api = std::make_shared<FakeAccessApi>();
        std::vector<std::shared_ptr<Deferred<v1::Person>>> answers;
        // Held before the run starts, in the order of the calls: answers[i] belongs to change i.
        for (int i = 0; i < 10; ++i)
            answers.push_back(api->answers.disablePerson.hold());
        auto batch = disabling(api, 10);
        auto run = batch->run();
        QCoreApplication::processEvents();
        QCOMPARE(api->count(QStringLiteral("disablePerson")), 4);
        QVERIFY(batch->running());
        for (int i = 0; i < 10; ++i) {
            answers[i]->resolve(v1::Person{});
            QTRY_COMPARE(batch->answered(), i + 1);
            // From 4 the count grows by one per answer: 5 after the first, 10 after the sixth,
            // then it stays at 10 as nothing is left to send.
            QCOMPARE(api->count(QStringLiteral("disablePerson")), std::min(4 + i + 1, 10));
        }
        awaitSync(std::move(run));
        QVERIFY(batch->finished());
        QCOMPARE(batch->count(Outcome::done), 10);
    }

    // Every answer lands on its own change; one failure stops nothing else.
    void outcomesPerChange()
    {
        auto batch = std::make_shared<state::ChangeBatch>(2);
        v1::ApprovalRequest request;
        request.set_id("req-1");
        batch->add(QStringLiteral("ada"),
                   []() -> QCoro::Task<std::optional<v1::ApprovalRequest>> { co_return std::nullopt; });
        batch->add(QStringLiteral("ben"),
                   [request]() -> QCoro::Task<std::optional<v1::ApprovalRequest>> { co_return request; });
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being rethrown when the
        // task is awaited.
        batch->add(QStringLiteral("cleo"), []() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
            throw api::ApiError(10, QStringLiteral("Changed by someone else."));
            co_return std::nullopt;
        });
        batch->add(QStringLiteral("dan"), []() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
            throw api::ApiError(9, QStringLiteral("The system is frozen."));
            co_return std::nullopt;
        });
        batch->add(QStringLiteral("eve"), []() -> QCoro::Task<std::optional<v1::ApprovalRequest>> {
            // An exception that is no ApiError is also kept as refused, with its what() as the
            // text.
            throw std::runtime_error("no such channel");
            co_return std::nullopt;
        });
        // A skipped change has nothing to send: it counts in size(), 6, but not in toSend() or
        // answered(), both 5.
        batch->skip(QStringLiteral("me"), QStringLiteral("You cannot disable yourself."));
        awaitSync(batch->run());

        struct Expected {
            Outcome outcome;
            QString text;
        };
        const std::vector<Expected> expected{
            {Outcome::done, {}},
            {Outcome::sentForApproval, {}},
            {Outcome::conflict, QStringLiteral("Changed by someone else.")},
            {Outcome::refused, QStringLiteral("The system is frozen.")},
            {Outcome::refused, QStringLiteral("no such channel")},
            {Outcome::skipped, QStringLiteral("You cannot disable yourself.")},
        };
        QCOMPARE(batch->size(), int(expected.size()));
        for (int i = 0; i < batch->size(); ++i) {
            QCOMPARE(batch->items()[i].outcome, expected[i].outcome);
            QCOMPARE(batch->items()[i].text, expected[i].text);
        }
        QCOMPARE(batch->items()[1].request->id(), "req-1");
        QCOMPARE(batch->toSend(), 5);
        QCOMPARE(batch->answered(), 5);
    }

    // Cancel after three of ten: what is out finishes as answered, nothing more is sent,
    // and running again sends nothing twice.
    void cancelStopsWhatIsNotSent()
    {
        auto api = std::make_shared<FakeAccessApi>();
        std::vector<std::shared_ptr<Deferred<v1::Person>>> answers;
        for (int i = 0; i < 10; ++i)
            answers.push_back(api->answers.disablePerson.hold());
        auto batch = disabling(api, 10);
        auto run = batch->run();
        for (int i = 0; i < 3; ++i) {
            answers[i]->resolve(v1::Person{});
            QTRY_COMPARE(batch->answered(), i + 1);
        }
        QCOMPARE(api->count(QStringLiteral("disablePerson")), 7);
        batch->cancel();
        // The ten are now 3 done, 4 still out and 3 not sent.
        QCOMPARE(batch->count(Outcome::cancelled), 3);
        QCOMPARE(batch->count(Outcome::sending), 4);
        answers[3]->fail(api::ApiError(10, QStringLiteral("Changed by someone else.")));
        for (int i = 4; i < 7; ++i)
            answers[i]->resolve(v1::Person{});
        awaitSync(std::move(run));
        QCOMPARE(api->count(QStringLiteral("disablePerson")), 7);
        // Three were answered before Cancel and answers 4 to 6 after it; 6 done, 1 conflict and 3
        // cancelled make up the ten.
        QCOMPARE(batch->count(Outcome::done), 6);
        QCOMPARE(batch->count(Outcome::conflict), 1);
        QCOMPARE(batch->count(Outcome::cancelled), 3);
        awaitSync(batch->run());
        QCOMPARE(api->count(QStringLiteral("disablePerson")), 7);
    }

    // The one who started it may go: the batch still runs to its end.
    void outlivesItsOwner()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto answer = api->answers.disablePerson.hold();
        // One call at a time, so the second change can be sent only after the held answer; no
        // answer is held for it.
        auto batch = disabling(api, 2, 1);
        std::weak_ptr<state::ChangeBatch> held = batch;
        bool ended = false;
        QObject::connect(batch.get(), &state::ChangeBatch::ended, [&ended] { ended = true; });
        auto run = batch->run();
        // Drops the test's only strong reference; from here the run has to keep the batch alive.
        batch.reset();
        QVERIFY(!held.expired());
        answer->resolve(v1::Person{});
        // The flag is watched, not the batch, because the batch may be gone once the run ends.
        QTRY_VERIFY(ended);
        QCOMPARE(api->count(QStringLiteral("disablePerson")), 2);
        awaitSync(std::move(run));
    }
};

QTEST_GUILESS_MAIN(ChangeBatchTest)
#include "test_change_batch.moc"
