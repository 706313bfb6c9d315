// The system status and the emergency freeze: what stops while frozen, what
// keeps working, and lifting it with the admin tool.
#include "IdentityClient.h"

#include <QTest>

#include <functional>
#include <map>
#include <memory>

using quorvel::test::DevServer;

namespace {

// The tests compare the server's message with this text for exact equality, so a change to the
// server's wording must be repeated here.
constexpr char frozen[] = "The service is frozen: nothing that gives access can change.";

// Sign-ins by user name, made once.
class People {
public:
    // Only a reference is kept, so the server must outlive this object.
    explicit People(const DevServer &server) : server_(server) {}
    // The first use of a name signs that user in; later uses return the same client with its
    // session. References stay valid while other users are added, because each client lives on the
    // heap behind its map entry. That lets a test hold one client and then ask for another.
    IdentityClient &operator[](const QString &user)
    {
        // The map inserts a null pointer for an unknown name, and that null is what marks a user
        // as not yet signed in.
        auto &client = clients_[user];
        if (!client) {
            client = std::make_unique<IdentityClient>(server_);
            client->signIn(server_, user);
        }
        return *client;
    }

private:
    const DevServer &server_;
    std::map<QString, std::unique_ptr<IdentityClient>> clients_;
};

using Change = std::function<grpc::Status(People &)>;

// Runs one procedure and keeps only its status.
template <class Stub, class Request, class Response>
grpc::Status run(IdentityClient &client, const std::unique_ptr<Stub> &stub,
                 grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Response *),
                 const Request &request)
{
    // Dropping the reply gives procedures with different response types one return type, so they
    // can all be held as a Change.
    return client.call(stub, method, request).status;
}

// Fills the three fields that the person requests share. Every caller here leaves the version at
// 1, and the two people changed by accepted rows, felix.braun and sara.ek, appear in one row each.
template <class Request> Request personChange(const char *user, std::int64_t version = 1)
{
    Request request;
    request.set_username(user);
    request.set_expected_version(version);
    request.set_reason("During the incident.");
    return request;
}

// Returns the id of the first grant with this role, whatever its app, or an empty string if the
// person has none. An empty id goes into the request unchecked, so the rows depend on the server's
// starting data holding these grants.
std::string grantOf(IdentityClient &client, const char *user, const char *role)
{
    const auto person = client.getPerson(user).message;
    for (const auto &grant : person.grants())
        if (grant.role() == role)
            return grant.id();
    return {};
}

// Takes the first pending request. The size is checked first because reading index 0 of an empty
// repeated field is not allowed.
std::string pendingAbout(IdentityClient &client, const char *user)
{
    const auto person = client.getPerson(user).message;
    return person.pending_requests_size() > 0 ? person.pending_requests(0).id() : std::string();
}

// The same request is refused during the freeze and accepted after it, so the freeze is the only
// difference between the two outcomes.
v1::GrantRoleRequest plainGrant()
{
    v1::GrantRoleRequest request;
    request.set_username("member");
    request.mutable_grant()->set_app_id("status-board");
    request.mutable_grant()->set_role("board-viewer");
    request.mutable_grant()->set_reason("Follows the incident.");
    return request;
}

google::protobuf::Timestamp inDays(int days)
{
    google::protobuf::Timestamp ts;
    ts.set_seconds(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() +
        days * 86400LL);
    // Whole seconds from now, with the nanoseconds left at zero: inDays(3) is the current time
    // plus 3 * 86400 = 259200 seconds. The LL suffix makes the product 64-bit.
    return ts;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these share one server whose state
// carries over. The status check needs an unfrozen service, freezing leaves it frozen for the
// whileFrozen rows, and unfreezing lifts it again. Reordering the slots or running one alone
// changes what the later ones find.
class TestDevServerSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void status();
    void freezing();
    void whileFrozen_data();
    void whileFrozen();
    void unfreezing();

private:
    // Declared before people_ so that it is also destroyed after it, since People holds a
    // reference to the server.
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<People> people_;

    v1::SystemStatus systemStatus()
    {
        auto &admin = (*people_)["admin"];
        return admin
            .call(admin.system, &v1::SystemService::Stub::GetSystemStatus, v1::GetSystemStatusRequest())
            .message;
    }
    // Lists the entries for one action, read as admin. They are copied into a vector because the
    // reply ends with this function.
    std::vector<v1::AuditEntry> audit(const char *action)
    {
        auto &admin = (*people_)["admin"];
        v1::ListAuditRequest request;
        request.set_action(action);
        const auto reply = admin.call(admin.audit, &v1::AuditService::Stub::ListAudit, request);
        return {reply.message.entries().begin(), reply.message.entries().end()};
    }
};

void TestDevServerSystem::initTestCase()
{
    server_ = std::make_unique<DevServer>();
    people_ = std::make_unique<People>(*server_);
}

void TestDevServerSystem::cleanupTestCase()
{
    // The clients go first, while the server they were made from still exists.
    people_.reset();
    server_.reset();
}

void TestDevServerSystem::status()
{
    // This first call also signs admin in, so no sign-in falls between the two readings of the
    // event sequence below.
    const auto status = systemStatus();
    QVERIFY(!status.version().empty());
    QVERIFY(!status.frozen());
    QCOMPARE(status.active_identity_admins(), 4);
    QCOMPARE(status.registry_hash().size(), 64u);
    // The sequence is compared with the earlier reading, not a fixed number, so events from
    // startup and sign-in do not matter.
    server_->admin({"emit-events", "3"});
    QCOMPARE(systemStatus().last_event_seq(), status.last_event_seq() + 3);
}

void TestDevServerSystem::freezing()
{
    auto &auditor = (*people_)["auditor"];
    v1::FreezeRequest request;
    request.set_reason("Unexpected grants in billing.");
    // Code 7 is PERMISSION_DENIED in gRPC. The request is complete, so the caller's rights are the
    // only thing wrong with it.
    QCOMPARE(auditor.call(auditor.system, &v1::SystemService::Stub::Freeze, request).code(), 7);
    const auto refusals = audit("access.refused");
    QVERIFY(!refusals.empty());
    QCOMPARE(refusals[0].actor(), std::string("auditor"));
    QCOMPARE(refusals[0].object_id(), std::string("SystemService/Freeze"));

    auto &admin = (*people_)["admin"];
    // Code 3 is INVALID_ARGUMENT: a freeze needs a reason. This is tried before the valid call,
    // while the service is not yet frozen.
    QCOMPARE(admin.call(admin.system, &v1::SystemService::Stub::Freeze, v1::FreezeRequest()).code(), 3);
    const auto done = admin.call(admin.system, &v1::SystemService::Stub::Freeze, request);
    QVERIFY2(done.ok(), qPrintable(done.text()));
    QVERIFY(done.message.frozen());
    QCOMPARE(done.message.frozen_by(), std::string("admin"));
    QCOMPARE(done.message.frozen_reason(), std::string("Unexpected grants in billing."));
    QVERIFY(done.message.frozen_at().seconds() > 0);
    // Freezing twice is refused with code 9, FAILED_PRECONDITION, rather than quietly accepted.
    QCOMPARE(admin.call(admin.system, &v1::SystemService::Stub::Freeze, request).code(), 9);
    QVERIFY(systemStatus().frozen());
    // Four freeze calls were made, but only the one that succeeded leaves an entry under this
    // action.
    QCOMPARE(audit("system.freeze").size(), 1u);
}

void TestDevServerSystem::whileFrozen_data()
{
    // Each row stores a function that runs later, in whileFrozen. The lambdas are wrapped in
    // Change because Qt Test requires the value's type to match the column's type exactly.
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("refused");

    // What gives access, creates people or resets credentials stops.
    QTest::newRow("grant a role") << Change([](People &p) {
        return run(p["admin"], p["admin"].grants, &v1::GrantService::Stub::GrantRole, plainGrant());
    }) << true;
    // Uses the same procedure as "shorten a grant" below, with the opposite outcome: the direction
    // of the change decides. The grant must currently end less than 40 days from now for this to
    // count as lengthening.
    QTest::newRow("lengthen a grant") << Change([](People &p) {
        v1::SetGrantExpiryRequest r;
        r.set_grant_id(grantOf(p["admin"], "noah.jensen", "activation-agent"));
        *r.mutable_expires_at() = inDays(40);
        r.set_reason("Trial extended.");
        return run(p["admin"], p["admin"].grants, &v1::GrantService::Stub::SetGrantExpiry, r);
    }) << true;
    QTest::newRow("ask to enable") << Change([](People &p) {
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::EnablePerson,
                   personChange<v1::EnablePersonRequest>("dana.fox"));
    }) << true;
    QTest::newRow("approve") << Change([](People &p) {
        v1::ApproveRequest r;
        // Admin looks up the request, but another user approves it. This is the first use of
        // mara.lind, so her sign-in happens during the freeze too.
        r.set_id(pendingAbout(p["admin"], "anna.schmidt"));
        return run(p["mara.lind"], p["mara.lind"].approvals, &v1::ApprovalService::Stub::Approve, r);
    }) << true;
    QTest::newRow("create a person") << Change([](People &p) {
        v1::CreatePersonRequest r;
        r.set_username("late.arrival");
        r.set_display_name("Late Arrival");
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::CreatePerson, r);
    }) << true;
    QTest::newRow("reset a password") << Change([](People &p) {
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::ResetPassword,
                   personChange<v1::ResetPasswordRequest>("member"));
    }) << true;
    QTest::newRow("reset a second factor") << Change([](People &p) {
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::ResetSecondFactor,
                   personChange<v1::ResetSecondFactorRequest>("member"));
    }) << true;

    // Taking access away keeps working, and so does signing in.
    QTest::newRow("disable") << Change([](People &p) {
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::DisablePerson,
                   personChange<v1::DisablePersonRequest>("felix.braun"));
    }) << false;
    QTest::newRow("offboard") << Change([](People &p) {
        return run(p["admin"], p["admin"].people, &v1::PeopleService::Stub::OffboardPerson,
                   personChange<v1::OffboardPersonRequest>("sara.ek"));
    }) << false;
    QTest::newRow("end sessions") << Change([](People &p) {
        v1::EndAllSessionsRequest r;
        r.set_username("tomas.berg");
        r.set_reason("During the incident.");
        return run(p["admin"], p["admin"].sessions, &v1::SessionService::Stub::EndAllSessions, r);
    }) << false;
    QTest::newRow("revoke") << Change([](People &p) {
        v1::RevokeGrantRequest r;
        r.set_grant_id(grantOf(p["admin"], "julia.costa", "billing-viewer"));
        r.set_reason("During the incident.");
        return run(p["admin"], p["admin"].grants, &v1::GrantService::Stub::RevokeGrant, r);
    }) << false;
    // Three days must be earlier than the grant's current end, or the server would see a
    // lengthening and refuse it.
    QTest::newRow("shorten a grant") << Change([](People &p) {
        v1::SetGrantExpiryRequest r;
        r.set_grant_id(grantOf(p["admin"], "liam.obrien", "payment-approver"));
        *r.mutable_expires_at() = inDays(3);
        r.set_reason("During the incident.");
        return run(p["admin"], p["admin"].grants, &v1::GrantService::Stub::SetGrantExpiry, r);
    }) << false;
    QTest::newRow("reject") << Change([](People &p) {
        v1::RejectRequest r;
        r.set_id(pendingAbout(p["admin"], "lucas.martin"));
        r.set_reason("Not during the incident.");
        return run(p["admin"], p["admin"].approvals, &v1::ApprovalService::Stub::Reject, r);
    }) << false;
    // No earlier step may use ines.koch: the first lookup is what signs her in, and a cached
    // client would only show that an old session still works.
    QTest::newRow("sign in") << Change([](People &p) { return p["ines.koch"].whoAmI().status; }) << false;
}

void TestDevServerSystem::whileFrozen()
{
    QFETCH(Change, change);
    QFETCH(bool, refused);
    // Accepted changes stay on the shared server for the rows that follow.
    const grpc::Status status = change(*people_);
    if (refused) {
        QCOMPARE(static_cast<int>(status.error_code()), 9);
        // Code 9 can have other causes, such as a second freeze, so the message is what ties the
        // refusal to the freeze.
        QCOMPARE(status.error_message(), std::string(frozen));
    } else {
        QVERIFY2(status.ok(), status.error_message().c_str());
    }
}

void TestDevServerSystem::unfreezing()
{
    auto &admin = (*people_)["admin"];
    // Confirms that the freeze still holds after all the rows, so the success below comes from
    // lifting it.
    QCOMPARE(run(admin, admin.grants, &v1::GrantService::Stub::GrantRole, plainGrant()).error_code(),
             grpc::StatusCode::FAILED_PRECONDITION);
    // The freeze is lifted through the server's admin command, not by a signed-in client, which is
    // why the audit entry below names server-admin as its actor.
    QCOMPARE(server_->admin({"unfreeze"}), QString("The freeze is lifted."));
    QVERIFY(!systemStatus().frozen());
    QVERIFY(run(admin, admin.grants, &v1::GrantService::Stub::GrantRole, plainGrant()).ok());
    const auto lifted = audit("system.unfreeze");
    QCOMPARE(lifted.size(), 1u);
    QCOMPARE(lifted[0].actor(), std::string("server-admin"));
    // The auditor's refused freeze already accounts for one entry, so a count above 1 shows that
    // refusals during the freeze are recorded as well.
    QVERIFY(audit("access.refused").size() > 1); // each refusal while frozen
}

QTEST_GUILESS_MAIN(TestDevServerSystem)
#include "test_devserver_system.moc"
