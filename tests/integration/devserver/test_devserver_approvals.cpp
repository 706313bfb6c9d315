// Four-eyes approval requests: who may approve and why not, what approving
// does, rejecting, cancelling, listing and lapsing.
#include "IdentityClient.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

using quorvel::test::DevServer;

namespace {

// Comma-separated in the server's order, "" for an empty list. Comparing the result with one bare
// name therefore proves that this name is the only entry.
std::string joined(const google::protobuf::RepeatedPtrField<std::string> &names)
{
    std::string out;
    for (const auto &name : names)
        out += (out.empty() ? "" : ",") + name;
    return out;
}

} // namespace

// The slots run in the order they are declared and share one server, so the order is part of the
// test: seededRequests() needs untouched data, whoMayApprove() leaves its requests pending, and
// approvingApplies() then uses them up. requestsLapse() starts a server of its own.
class TestDevServerApprovals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void seededRequests();
    void whoMayApprove_data();
    void whoMayApprove();
    void approvingApplies_data();
    void approvingApplies();
    void rejectAndCancel();
    void listing();
    void requestsLapse();

private:
    std::unique_ptr<DevServer> server_;
    // One signed-in client per user name, made by as() on first use and kept until
    // cleanupTestCase().
    std::map<QString, std::unique_ptr<IdentityClient>> clients_;

    IdentityClient &as(const QString &user)
    {
        // The lookup inserts an empty slot for a new user, which the block below fills. Clients
        // live on the heap and map nodes do not move, so a reference returned earlier stays valid
        // while others are added; tests hold admin's across further as() calls.
        auto &client = clients_[user];
        if (!client) {
            client = std::make_unique<IdentityClient>(*server_);
            const auto reply = client->signIn(*server_, user);
            // QVERIFY cannot be used here, since it leaves the function with a bare return and
            // this one returns a reference. After a failed sign-in the client stays in the map
            // without a token, and later as() calls do not try again.
            if (!reply.ok())
                qWarning("signing in as %s: %s", qPrintable(user), qPrintable(reply.text()));
        }
        return *client;
    }
    // Makes one call and does not follow the page token, so the result is the first page at the
    // server's default size. The status is not passed on; a test that needs it makes the call
    // itself, as listing() does for its pages.
    static std::vector<v1::ApprovalRequest>
    list(IdentityClient &client, std::vector<v1::ApprovalState> states = {}, bool awaitingMe = false)
    {
        v1::ListApprovalRequestsRequest request;
        for (auto state : states)
            request.add_states(state);
        request.set_awaiting_me(awaitingMe);
        const auto reply =
            client.call(client.approvals, &v1::ApprovalService::Stub::ListApprovalRequests, request);
        // Copies the requests out, because the reply they belong to ends with this function.
        return {reply.message.requests().begin(), reply.message.requests().end()};
    }
    // The pending request of that kind about that person.
    v1::ApprovalRequest pending(v1::ApprovalKind kind, const std::string &target)
    {
        // Looks as admin, whoever the test is about, so that the result does not depend on what
        // the approver may see.
        for (const auto &r : list(as("admin"), {v1::APPROVAL_STATE_PENDING}))
            if (r.kind() == kind && r.target_username() == target)
                return r;
        // No match gives a default request; callers recognise it by its empty id.
        return {};
    }
    static Reply<v1::ApprovalRequest> approve(IdentityClient &client, const std::string &id)
    {
        v1::ApproveRequest request;
        request.set_id(id);
        // approvingApplies() expects this note back as the decision_reason.
        request.set_note("Checked.");
        return client.call(client.approvals, &v1::ApprovalService::Stub::Approve, request);
    }
};

void TestDevServerApprovals::initTestCase()
{
    server_ = std::make_unique<DevServer>();
}

void TestDevServerApprovals::cleanupTestCase()
{
    // Clients go first, so their channels are released while the server still exists.
    clients_.clear();
    server_.reset();
}

void TestDevServerApprovals::seededRequests()
{
    std::map<v1::ApprovalState, int> byState;
    std::map<v1::ApprovalKind, int> pendingKinds;
    // The auditor takes no part in these requests and yet sees those of every state.
    for (const auto &r : list(as("auditor"))) {
        ++byState[r.state()];
        if (r.state() == v1::APPROVAL_STATE_PENDING) {
            ++pendingKinds[r.kind()];
            // A pending request stays open for 72 hours, which is 259200 seconds, counted from
            // when it was asked for.
            QCOMPARE(r.expires_at().seconds() - r.requested_at().seconds(), 72 * 3600);
        } else {
            // Anything no longer pending carries a decision time, lapsed requests included.
            QVERIFY(r.decided_at().seconds() > 0);
        }
    }
    // Exactly four are pending, and the loop further down finds one of each of four kinds, so no
    // other kind can be pending. For the decided states one example each is enough.
    QCOMPARE(byState[v1::APPROVAL_STATE_PENDING], 4);
    for (auto state : {v1::APPROVAL_STATE_APPROVED, v1::APPROVAL_STATE_REJECTED, v1::APPROVAL_STATE_CANCELLED,
                       v1::APPROVAL_STATE_EXPIRED})
        QVERIFY2(byState[state] >= 1, v1::ApprovalState_Name(state).c_str());
    for (auto kind : {v1::APPROVAL_KIND_GRANT_ROLE, v1::APPROVAL_KIND_ENABLE_PERSON,
                      v1::APPROVAL_KIND_RESET_SECOND_FACTOR, v1::APPROVAL_KIND_EXTEND_GRANT})
        QCOMPARE(pendingKinds[kind], 1);

    // Nobody may approve the extension, and each admin is told why.
    const auto nobody = pending(v1::APPROVAL_KIND_EXTEND_GRANT, "tomas.berg");
    QCOMPARE(nobody.eligible_approvers_size(), 0);
    std::map<std::string, std::string> why;
    for (const auto &excluded : nobody.excluded_approvers())
        why[excluded.username()] = excluded.why();
    // The size is checked before the lookups because operator[] would add a missing name and
    // change the count.
    QCOMPARE(why.size(), 4u);
    // The four reasons show how exclusion spreads. mara.lind asked and tomas.berg is the target,
    // so both are out; ines.koch is out because the target created her account, and admin because
    // that account created the requester's. A creation link in either direction, to the requester
    // or the target, is enough.
    QCOMPARE(why["mara.lind"], std::string("mara.lind asked for this change."));
    QCOMPARE(why["tomas.berg"], std::string("The change is about tomas.berg."));
    QCOMPARE(why["ines.koch"], std::string("ines.koch was created by tomas.berg."));
    QCOMPARE(why["admin"], std::string("admin created mara.lind, who asked for this change."));

    // ines.koch asked for this one, admin created the target and tomas.berg created the requester,
    // which leaves mara.lind alone out of the four admins.
    QCOMPARE(joined(pending(v1::APPROVAL_KIND_GRANT_ROLE, "anna.schmidt").eligible_approvers()),
             std::string("mara.lind"));
    QCOMPARE(joined(pending(v1::APPROVAL_KIND_RESET_SECOND_FACTOR, "lucas.martin").eligible_approvers()),
             std::string("admin"));
}

void TestDevServerApprovals::whoMayApprove_data()
{
    // The kind travels as a plain int and is cast back to the enum where the request is looked up.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("says");

    // The requester gets a sentence of its own. The other exclusions repeat the text seen in
    // excluded_approvers(), put after "You cannot approve this: ".
    QTest::newRow("the requester")
        << int(v1::APPROVAL_KIND_GRANT_ROLE) << "anna.schmidt"
        << "ines.koch"
        << "You asked for this change: a different identity-admin has to approve it.";
    QTest::newRow("the person it is about") << int(v1::APPROVAL_KIND_EXTEND_GRANT) << "tomas.berg"
                                            << "tomas.berg"
                                            << "You cannot approve this: The change is about tomas.berg.";
    QTest::newRow("who created the person") << int(v1::APPROVAL_KIND_GRANT_ROLE) << "anna.schmidt"
                                            << "admin"
                                            << "You cannot approve this: admin created anna.schmidt.";
    QTest::newRow("who created the requester")
        << int(v1::APPROVAL_KIND_GRANT_ROLE) << "anna.schmidt"
        << "tomas.berg"
        << "You cannot approve this: tomas.berg created ines.koch, who asked for this change.";
    QTest::newRow("created by the requester")
        << int(v1::APPROVAL_KIND_RESET_SECOND_FACTOR) << "lucas.martin"
        << "ines.koch"
        << "You cannot approve this: ines.koch was created by tomas.berg, who asked for this change.";
    // Here the role is what is missing, not the distance from the people involved, so the message
    // names the role instead of a relation.
    QTest::newRow("no admin role")
        << int(v1::APPROVAL_KIND_ENABLE_PERSON) << "omar.haddad"
        << "auditor"
        << "Your role cannot approve requests: that needs the identity-admin role.";
}

void TestDevServerApprovals::whoMayApprove()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, approver);
    QFETCH(QString, says);
    const auto request = pending(static_cast<v1::ApprovalKind>(kind), target.toStdString());
    // Without this check a missing request would send an empty id, and the refusal would then be
    // about something else.
    QVERIFY(!request.id().empty());
    const auto reply = approve(as(approver), request.id());
    // 7 is PERMISSION_DENIED: the request could be decided, just not by this person.
    QCOMPARE(reply.code(), 7);
    QCOMPARE(reply.text(), says);
    // A refused approval must change nothing. The same id is still pending, which also leaves the
    // request for the next rows and for approvingApplies().
    QCOMPARE(pending(static_cast<v1::ApprovalKind>(kind), target.toStdString()).id(), request.id());
}

void TestDevServerApprovals::approvingApplies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("approver");

    // The approvers of the first two rows are the only eligible ones, as seededRequests() showed.
    QTest::newRow("grant a role") << int(v1::APPROVAL_KIND_GRANT_ROLE) << "anna.schmidt"
                                  << "mara.lind";
    QTest::newRow("reset a second factor") << int(v1::APPROVAL_KIND_RESET_SECOND_FACTOR) << "lucas.martin"
                                           << "admin";
    QTest::newRow("enable a person") << int(v1::APPROVAL_KIND_ENABLE_PERSON) << "omar.haddad"
                                     << "admin";
    // The seeded extension for tomas.berg cannot serve here because nobody may approve it, so the
    // test files a new one for liam.obrien.
    QTest::newRow("extend a grant") << int(v1::APPROVAL_KIND_EXTEND_GRANT) << "liam.obrien"
                                    << "ines.koch";
}

void TestDevServerApprovals::approvingApplies()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, approver);
    const std::string user = target.toStdString();
    IdentityClient &admin = as("admin");
    if (kind == v1::APPROVAL_KIND_EXTEND_GRANT) {
        // admin asks; liam.obrien was created by mara.lind, so ines.koch may decide.
        const auto holder = admin.getPerson(target).message;
        // Files one request per grant. The checks further down expect no pending request after a
        // single approval and look at grants(0), so they count on this person holding exactly one
        // grant.
        for (const auto &grant : holder.grants()) {
            v1::SetGrantExpiryRequest extend;
            // Only the id and a reason are set, no new end date. Once approved, the grant has no
            // end, which the last case below checks as 0 seconds.
            extend.set_grant_id(grant.id());
            extend.set_reason("The new finance lead starts later.");
            // The answer holds an approval request, so the change is waiting for a second person
            // and has not been made yet.
            QVERIFY(admin.call(admin.grants, &v1::GrantService::Stub::SetGrantExpiry, extend)
                        .message.has_approval_request());
        }
    }
    const auto request = pending(static_cast<v1::ApprovalKind>(kind), user);
    QVERIFY(!request.id().empty());
    const auto reply = approve(as(approver), request.id());
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    QCOMPARE(reply.message.state(), v1::APPROVAL_STATE_APPROVED);
    QCOMPARE(reply.message.decided_by(), approver.toStdString());
    QCOMPARE(reply.message.decision_reason(), std::string("Checked."));
    // Approving twice is refused with 9, FAILED_PRECONDITION: the state of the request is in the
    // way, not the person.
    QCOMPARE(approve(as(approver), request.id()).code(), 9);

    const auto person = admin.getPerson(target).message;
    QCOMPARE(person.pending_requests_size(), 0);
    switch (kind) {
    case v1::APPROVAL_KIND_GRANT_ROLE: {
        const auto made =
            std::find_if(person.grants().begin(), person.grants().end(),
                         [&](const v1::Grant &g) { return g.id() == reply.message.result_grant_id(); });
        // The approval names the grant it created. This check has to come before made is
        // dereferenced, as the search may end at end().
        QVERIFY(made != person.grants().end());
        QCOMPARE(made->role(), std::string("activation-supervisor"));
        QCOMPARE(made->operator_id(), std::string("op-nordic"));
        // The grant keeps both pairs of eyes: granted_by is the one who asked, approved_by the one
        // who decided.
        QCOMPARE(made->granted_by(), std::string("ines.koch"));
        QCOMPARE(made->approved_by(), std::string("mara.lind"));
        QCOMPARE(made->request_id(), request.id());
        break;
    }
    case v1::APPROVAL_KIND_RESET_SECOND_FACTOR:
        QVERIFY(!person.person().second_factor_enrolled());
        break;
    case v1::APPROVAL_KIND_ENABLE_PERSON:
        QCOMPARE(person.person().state(), v1::PERSON_STATE_ACTIVE);
        break;
    case v1::APPROVAL_KIND_EXTEND_GRANT:
        QCOMPARE(person.grants(0).expires_at().seconds(), 0); // no end any more
        break;
    }
}

void TestDevServerApprovals::rejectAndCancel()
{
    IdentityClient &admin = as("admin");
    v1::EnablePersonRequest enable;
    enable.set_username("dana.fox");
    // The same message, expected version included, is sent a second time after the rejection.
    enable.set_expected_version(1);
    enable.set_reason("Back from leave.");
    const auto asked = admin.call(admin.people, &v1::PeopleService::Stub::EnablePerson, enable);
    QVERIFY2(asked.ok(), qPrintable(asked.text()));

    v1::CancelRequest cancel;
    cancel.set_id(asked.message.id());
    IdentityClient &mara = as("mara.lind");
    // mara.lind may reject this request, as shown below, but cancelling is left to the one who
    // asked for it.
    const auto refused = mara.call(mara.approvals, &v1::ApprovalService::Stub::Cancel, cancel);
    QCOMPARE(refused.code(), 7);
    QCOMPARE(refused.text(), QString("Only admin, who asked for it, can cancel this request."));

    v1::RejectRequest reject;
    reject.set_id(asked.message.id());
    // Rejecting without a reason gives 3, INVALID_ARGUMENT, and leaves the request open: the same
    // call succeeds once a reason is set.
    QCOMPARE(mara.call(mara.approvals, &v1::ApprovalService::Stub::Reject, reject).code(), 3);
    reject.set_reason("Leave extended by a month.");
    const auto rejected = mara.call(mara.approvals, &v1::ApprovalService::Stub::Reject, reject);
    QVERIFY2(rejected.ok(), qPrintable(rejected.text()));
    QCOMPARE(rejected.message.state(), v1::APPROVAL_STATE_REJECTED);
    QCOMPARE(rejected.message.decision_reason(), std::string("Leave extended by a month."));
    // admin would be the right person to cancel, but the request is already rejected, hence 9 and
    // not 7.
    QCOMPARE(admin.call(admin.approvals, &v1::ApprovalService::Stub::Cancel, cancel).code(), 9);
    QCOMPARE(admin.getPerson("dana.fox").message.person().state(), v1::PERSON_STATE_DISABLED);

    // A rejection does not stop anyone from asking again; this makes a new request with an id of
    // its own.
    const auto again = admin.call(admin.people, &v1::PeopleService::Stub::EnablePerson, enable);
    cancel.set_id(again.message.id());
    cancel.set_note("Asked too early.");
    const auto cancelled = admin.call(admin.approvals, &v1::ApprovalService::Stub::Cancel, cancel);
    QVERIFY2(cancelled.ok(), qPrintable(cancelled.text()));
    QCOMPARE(cancelled.message.state(), v1::APPROVAL_STATE_CANCELLED);
    QCOMPARE(cancelled.message.decided_by(), std::string("admin"));
    // Once a request is decided there is nobody left who could approve it.
    QCOMPARE(cancelled.message.eligible_approvers_size(), 0);
}

void TestDevServerApprovals::listing()
{
    // Newest first, in pages that neither skip nor repeat.
    IdentityClient &admin = as("admin");
    const auto all = list(admin);
    // Equal times are allowed because the comparison is in whole seconds. Starting at 1 keeps i -
    // 1 in range, also for an empty list.
    for (std::size_t i = 1; i < all.size(); ++i)
        QVERIFY(all[i - 1].requested_at().seconds() >= all[i].requested_at().seconds());
    std::vector<std::string> paged;
    v1::ListApprovalRequestsRequest page;
    page.set_page_size(3);
    // The guard bounds the walk at 20 pages, 60 requests at most, so a page token that never runs
    // out ends in a failed size comparison below and not in an endless loop.
    for (int guard = 0; guard < 20; ++guard) {
        const auto reply =
            admin.call(admin.approvals, &v1::ApprovalService::Stub::ListApprovalRequests, page);
        QVERIFY(reply.ok());
        QVERIFY(reply.message.requests_size() <= 3);
        for (const auto &r : reply.message.requests())
            paged.push_back(r.id());
        if (reply.message.next_page_token().empty())
            break;
        page.set_page_token(reply.message.next_page_token());
    }
    // Comparing sizes first keeps paged[i] in range. Equal ids at equal positions then show that
    // paging neither lost, repeated nor reordered anything.
    QCOMPARE(paged.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        QCOMPARE(paged[i], all[i].id());

    // Only what the caller may decide.
    for (const auto &r : list(as("ines.koch"), {}, true)) {
        QCOMPARE(r.state(), v1::APPROVAL_STATE_PENDING);
        QVERIFY(std::count(r.eligible_approvers().begin(), r.eligible_approvers().end(), "ines.koch") == 1);
    }

    // Without a reader role: only requests about oneself.
    v1::GrantRoleRequest publisher;
    // Creates the one request about this user that the next listing should find. It is filed after
    // all was read, so it is not part of that list.
    publisher.set_username("member");
    publisher.mutable_grant()->set_app_id("status-board");
    publisher.mutable_grant()->set_role("board-publisher");
    publisher.mutable_grant()->set_reason("Covers incident communication at weekends.");
    QVERIFY(admin.call(admin.grants, &v1::GrantService::Stub::GrantRole, publisher)
                .message.has_approval_request());
    const auto mine = list(as("member"));
    // The list call carries no filter; the server alone narrows the result for this caller. The
    // last check shows that admin saw more than four requests, so there was something to hide.
    QCOMPARE(mine.size(), 1u);
    QCOMPARE(mine[0].target_username(), std::string("member"));
    QVERIFY(all.size() > 4);
}

void TestDevServerApprovals::requestsLapse()
{
    // Lapsing touches every pending request, so this test has a server of its own, whose seeded
    // requests are all still undecided. Clients from as() belong to the shared server and cannot
    // be used here.
    DevServer server;
    IdentityClient admin(server);
    QVERIFY(admin.signIn(server, "admin").ok());
    // The seeded extension was asked for 50 hours ago; the others later.
    QCOMPARE(server.admin({"expire-approvals", "20"}), QString("0 request(s) expired; 4 still pending."));
    // The arguments add up. Of the 72 hours, 50 are gone and 22 remain: the 20 above are not
    // enough, but 20 + 3 = 23 are. The other three requests were made later and stay open.
    QCOMPARE(server.admin({"expire-approvals", "3"}), QString("1 request(s) expired; 3 still pending."));
    std::string lapsed;
    for (const auto &r : list(admin, {v1::APPROVAL_STATE_EXPIRED}))
        if (r.kind() == v1::APPROVAL_KIND_EXTEND_GRANT) {
            lapsed = r.id();
            // The decision time of a lapsed request is the moment it ran out, not the moment the
            // tool was run.
            QCOMPARE(r.decided_at().seconds(), r.expires_at().seconds());
            QCOMPARE(r.eligible_approvers_size(), 0);
        }
    QVERIFY(!lapsed.empty());
    // Without a number all that is still pending lapses: one went before, now the other three,
    // which makes the four seeded ones.
    QCOMPARE(server.admin({"expire-approvals"}), QString("3 request(s) expired; 0 still pending."));
    // The refusal is 9, FAILED_PRECONDITION, and its text names the expiry, so a request that has
    // run out cannot be revived by approving it late.
    const auto late = approve(admin, lapsed);
    QCOMPARE(late.code(), 9);
    QCOMPARE(late.text(), QString("This request is already expired: nothing more can be decided."));
}

QTEST_GUILESS_MAIN(TestDevServerApprovals)
#include "test_devserver_approvals.moc"
