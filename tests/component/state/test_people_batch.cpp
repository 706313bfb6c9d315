// Changes of many people through the people store: each sent with the version of its row,
// nothing reloaded until the batch ends, and a role taken back grant by grant.
#include <QtTest>

#include "state/PeopleStore.h"
#include "tests/support/AwaitSync.h"
#include "tests/support/FakeAccessApi.h"

using namespace quorvel;
using namespace quorvel::state;
using namespace quorvel::test;
using Outcome = ChangeBatch::Outcome;

namespace {

v1::Grant grantOf(const QString &id, const QString &app, const QString &role, const QString &op = {})
{
    v1::Grant grant;
    grant.set_id(id.toStdString());
    grant.set_app_id(app.toStdString());
    grant.set_role(role.toStdString());
    grant.set_operator_id(op.toStdString());
    return grant;
}

v1::Person personOf(const char *username, qint64 version, v1::PersonState state = v1::PERSON_STATE_ACTIVE)
{
    v1::Person person;
    person.set_username(username);
    person.set_version(version);
    person.set_state(state);
    return person;
}

v1::ListPeopleResponse pageOf(std::initializer_list<v1::Person> people, const char *next = "")
{
    v1::ListPeopleResponse page;
    for (const auto &person : people)
        *page.add_people() = person;
    page.set_next_page_token(next);
    return page;
}

} // namespace

class PeopleBatchTest : public QObject {
    Q_OBJECT

private slots:
    // Each disable carries its own row's version and the one reason; the list is read
    // again once, after the last answer, and the workspace told once.
    void versionsFromTheRowsAndOneReload()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        int afterChanges = 0;
        store->setAfterChange([&afterChanges] { ++afterChanges; });
        const BulkChange change{.kind = BulkChange::Kind::disable, .reason = QStringLiteral("Leavers")};
        auto notes = std::make_shared<BatchNotes>();
        auto batch = std::make_shared<ChangeBatch>();
        const QList<BulkPerson> people{{"ann", 3}, {"bob", 11}, {"cy", 5}};
        for (const auto &person : people)
            batch->add(person.username, store->changeFor(change, person, notes));
        api->answers.disablePerson.fail(api::ApiError(10, QStringLiteral("Changed meanwhile.")));
        awaitSync(store->runBatch(batch, change.kind));

        const auto sent = api->calls(QStringLiteral("disablePerson"));
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].arg(QStringLiteral("username")), people[i].username);
            QCOMPARE(sent[i].arg(QStringLiteral("expectedVersion")), QString::number(people[i].version));
            QCOMPARE(sent[i].arg(QStringLiteral("reason")), QStringLiteral("Leavers"));
        }
        QCOMPARE(batch->items()[0].outcome, Outcome::conflict);
        QCOMPARE(batch->count(Outcome::done), 2);
        QCOMPARE(api->count(QStringLiteral("listPeople")), 1);
        QCOMPARE(afterChanges, 1);
        QVERIFY(!store->batch());
    }

    // The chosen keep their records when a reload reads only the first page, take the newer
    // ones it has, and the record a disable answers with.
    void chosenRecordsOutliveAReload()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        api->answers.listPeople.reply(pageOf({personOf("ann", 1), personOf("bob", 1)}, "next"));
        awaitSync(store->reload());
        api->answers.listPeople.reply(pageOf({personOf("cy", 4)}));
        awaitSync(store->loadMore());
        store->choose({QStringLiteral("ann"), QStringLiteral("cy")});
        QVERIFY(!store->selected());
        QCOMPARE(store->chosenPeople().size(), 2);

        api->answers.listPeople.reply(pageOf({personOf("ann", 2), personOf("bob", 1)}, "next"));
        awaitSync(store->reload());
        QCOMPARE(store->people().size(), 2);
        QCOMPARE(store->chosenPeople().size(), 2);
        QCOMPARE(store->chosenPeople()[0].version(), 2);     // newer from the page read
        QCOMPARE(store->chosenPeople()[1].username(), "cy"); // kept though not on it

        api->answers.disablePerson.reply(personOf("cy", 5, v1::PERSON_STATE_DISABLED));
        auto batch = std::make_shared<ChangeBatch>();
        batch->add(QStringLiteral("cy"), store->changeFor({.kind = BulkChange::Kind::disable}, {"cy", 4},
                                                          std::make_shared<BatchNotes>()));
        awaitSync(store->runBatch(batch, BulkChange::Kind::disable));
        QCOMPARE(store->chosenPeople()[1].state(), v1::PERSON_STATE_DISABLED);
        QCOMPARE(store->chosenPeople()[1].version(), 5);

        awaitSync(store->select(QStringLiteral("bob")));
        QVERIFY(store->chosen().isEmpty() && store->chosenPeople().isEmpty());
    }

    // A reload for the server's events waits while a batch runs, its calls going first; the
    // list is read once after the batch, also when the batch changed nothing but the events
    // asked for it, and not at all when neither did.
    void backgroundReloadWaitsForTheBatch_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("toldMeanwhile");
        QTest::addColumn<int>("reloads");
        QTest::newRow("a change made, events meanwhile") << false << true << 1;
        QTest::newRow("nothing changed, events meanwhile") << true << true << 1;
        QTest::newRow("nothing changed, no events") << true << false << 0;
    }

    void backgroundReloadWaitsForTheBatch()
    {
        QFETCH(bool, refused);
        QFETCH(bool, toldMeanwhile);
        QFETCH(int, reloads);
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        auto held = api->answers.disablePerson.hold();
        auto notes = std::make_shared<BatchNotes>();
        auto batch = std::make_shared<ChangeBatch>();
        batch->add(QStringLiteral("ann"),
                   store->changeFor({.kind = BulkChange::Kind::disable}, {"ann", 1}, notes));
        auto running = store->runBatch(batch, BulkChange::Kind::disable);
        if (toldMeanwhile) {
            awaitSync(store->reloadInBackground());
            awaitSync(store->reloadInBackground());
        }
        QCOMPARE(api->count(QStringLiteral("listPeople")), 0);
        if (refused)
            held->fail(api::ApiError(9, QStringLiteral("The disk is full.")));
        else
            held->resolve(personOf("ann", 2, v1::PERSON_STATE_DISABLED));
        awaitSync(std::move(running));
        QCOMPARE(api->count(QStringLiteral("listPeople")), reloads);
        // With no batch running it reads at once.
        awaitSync(store->reloadInBackground());
        QCOMPARE(api->count(QStringLiteral("listPeople")), reloads + 1);
    }

    // While it runs the store names the batch, so that a screen made meanwhile finds it.
    void theRunningBatchIsKnown()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        auto held = api->answers.endAllSessions.hold();
        auto notes = std::make_shared<BatchNotes>();
        auto batch = std::make_shared<ChangeBatch>();
        batch->add(QStringLiteral("ann"),
                   store->changeFor({.kind = BulkChange::Kind::endSessions}, {"ann", 1}, notes));
        auto running = store->runBatch(batch, BulkChange::Kind::endSessions);
        QCOMPARE(store->batch(), batch);
        QCOMPARE(store->batchKind(), BulkChange::Kind::endSessions);
        held->resolve(3);
        awaitSync(std::move(running));
        QVERIFY(!store->batch());
        QCOMPARE(notes->value(QStringLiteral("ann")), QStringLiteral("3 sessions ended"));
    }

    // Every grant of the role ends (one per operator), no other; a person who holds it no
    // more is refused, not counted as done.
    void revokeEveryGrantOfTheRole()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        v1::GetPersonResponse holder;
        *holder.add_grants() = grantOf("g1", "activation", "activation-agent", "op-a");
        *holder.add_grants() = grantOf("g2", "billing", "activation-agent");
        *holder.add_grants() = grantOf("g3", "activation", "activation-agent", "op-b");
        *holder.add_grants() = grantOf("g4", "activation", "activation-viewer");
        api->answers.getPerson.reply(holder);
        api->answers.getPerson.reply(v1::GetPersonResponse{});
        const BulkChange change{.kind = BulkChange::Kind::revoke,
                                .reason = QStringLiteral("Moved team"),
                                .grant = {},
                                .appId = QStringLiteral("activation"),
                                .role = QStringLiteral("activation-agent")};
        auto notes = std::make_shared<BatchNotes>();
        auto batch = std::make_shared<ChangeBatch>(1);
        batch->add(QStringLiteral("ann"), store->changeFor(change, {"ann", 1}, notes));
        batch->add(QStringLiteral("bob"), store->changeFor(change, {"bob", 1}, notes));
        awaitSync(store->runBatch(batch, change.kind));

        const auto revoked = api->calls(QStringLiteral("revokeGrant"));
        QCOMPARE(revoked.size(), 2);
        QCOMPARE(revoked[0].arg(QStringLiteral("grantId")), QStringLiteral("g1"));
        QCOMPARE(revoked[1].arg(QStringLiteral("grantId")), QStringLiteral("g3"));
        QCOMPARE(revoked[0].arg(QStringLiteral("reason")), QStringLiteral("Moved team"));
        QCOMPARE(batch->items()[0].outcome, Outcome::done);
        QCOMPARE(notes->value(QStringLiteral("ann")), QStringLiteral("2 grants revoked"));
        QCOMPARE(batch->items()[1].outcome, Outcome::refused);
    }

    // A grant goes out with the reason given once, and a request the server makes of it is
    // the item's; holders are read from the matrix of every state, scoped roles included.
    void grantAndHolders()
    {
        auto api = std::make_shared<FakeAccessApi>();
        auto store = std::make_shared<PeopleStore>(api);
        v1::GrantResponse asked;
        asked.mutable_approval_request()->set_id("r1");
        api->answers.grantRole.reply(asked);
        BulkChange change{.kind = BulkChange::Kind::grant, .reason = QStringLiteral("On call")};
        change.grant.set_app_id("status-board");
        change.grant.set_role("board-publisher");
        auto batch = std::make_shared<ChangeBatch>();
        batch->add(QStringLiteral("ann"),
                   store->changeFor(change, {"ann", 1}, std::make_shared<BatchNotes>()));
        awaitSync(store->runBatch(batch, change.kind));
        const auto spec = api->calls(QStringLiteral("grantRole")).first().request<v1::GrantSpec>();
        QCOMPARE(spec.reason(), "On call");
        QCOMPARE(spec.role(), "board-publisher");
        QCOMPARE(batch->items()[0].outcome, Outcome::sentForApproval);
        QCOMPARE(batch->items()[0].request->id(), "r1");

        v1::GetAccessMatrixResponse matrix;
        auto row = [&matrix](const char *user, const char *app, const char *role, bool scoped) {
            auto *r = matrix.add_rows();
            r->mutable_person()->set_username(user);
            auto *roles = r->add_apps();
            roles->set_app_id(app);
            (scoped ? roles->add_scoped_roles() : roles->add_roles())->assign(role);
        };
        row("ann", "activation", "activation-agent", true);
        row("bob", "activation", "activation-viewer", false);
        row("cy", "billing", "activation-agent", false);
        api->answers.getAccessMatrix.reply(matrix);
        const auto holders =
            awaitSync(store->holdersOf(QStringLiteral("activation"), QStringLiteral("activation-agent")));
        QCOMPARE(holders, QSet<QString>{QStringLiteral("ann")});
        const auto read = api->calls(QStringLiteral("getAccessMatrix")).first();
        QCOMPARE(read.arg(QStringLiteral("appId")), QStringLiteral("activation"));
        QCOMPARE(read.arg(QStringLiteral("includeInactive")), QStringLiteral("true"));
    }
};

QTEST_GUILESS_MAIN(PeopleBatchTest)
#include "test_people_batch.moc"
