// The application registry, the access matrix and the rules of granting,
// revoking and re-timing roles, through a real grpc++ client.
#include "IdentityClient.h"

#include <QTest>

#include <algorithm>
#include <memory>

using quorvel::test::DevServer;

namespace {

// The offset is added to this process's clock and nanos stay zero, so the result lies up to a
// second before the exact moment asked for. A negative offset gives a past moment: inSeconds(-60)
// is a minute ago, and inSeconds(0) is simply now.
google::protobuf::Timestamp inSeconds(long long seconds)
{
    google::protobuf::Timestamp ts;
    ts.set_seconds(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() +
        seconds);
    return ts;
}

// Held in seconds and as long long, so products such as 90 * day (7776000) are computed in the
// type inSeconds() takes.
constexpr long long day = 86400;

// Gives the first grant that matches application and role, or null. The operator is not compared,
// so for somebody who holds one role for two operators the answer is whichever is listed first.
// The pointer leads into `person` and is valid just as long as that response lives.
const v1::Grant *findGrant(const v1::GetPersonResponse &person, const std::string &app,
                           const std::string &role)
{
    for (const auto &grant : person.grants())
        if (grant.app_id() == app && grant.role() == role)
            return &grant;
    return nullptr;
}

} // namespace

// The slots share one server, and Qt Test runs them in the order declared, so what one changes the
// next ones see. accessMatrix() expects about 60 days left on liam.obrien's grant and therefore
// has to come before expiryRules(), which shortens that grant to 30.
class TestDevServerGrants : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registry();
    void accessMatrix_data();
    void accessMatrix();
    void accessMatrixOfUnknownApp();
    void accessMatrixFollowsChanges();
    void grantRules_data();
    void grantRules();
    void expiryRules();
    void revoking();
    void grantsEndByThemselves();
    void creatingWithGrants();

private:
    // Declared before the clients, so that even without cleanupTestCase() the members are
    // destroyed in reverse order and the server goes last.
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<IdentityClient> admin_;
    std::unique_ptr<IdentityClient> auditor_;

    // Asks the server anew at each call, so two calls around a change show the state before and
    // after it. The status of the reply is not checked here. A caller that uses the result as a
    // temporary has to finish with it in the same expression.
    v1::GetPersonResponse person(const std::string &user) const
    {
        return admin_->getPerson(QString::fromStdString(user)).message;
    }
    // The service addresses a grant by its id, so the id is first looked up from person,
    // application and role. A positive number of seconds sets the end that far ahead, a negative
    // one sets it in the past, and nullopt asks for a grant without an end.
    Reply<v1::GrantResponse> setExpiry(const std::string &user, const std::string &app,
                                       const std::string &role, std::optional<long long> seconds) const
    {
        // Kept in a local because `grant` points into it; calling findGrant() on the temporary
        // would leave the pointer dangling on the next line.
        const auto holder = person(user);
        const v1::Grant *grant = findGrant(holder, app, role);
        v1::SetGrantExpiryRequest request;
        // When nothing matches, a made-up id is sent instead of stopping here, which lets
        // expiryRules() see how the server answers for a grant it doesn't know.
        request.set_grant_id(grant ? grant->id() : "missing");
        // Leaving the field absent is what asks for no end; a timestamp of zero would be a moment
        // in 1970.
        if (seconds)
            *request.mutable_expires_at() = inSeconds(*seconds);
        request.set_reason("Aligned with the project plan.");
        return admin_->call(admin_->grants, &v1::GrantService::Stub::SetGrantExpiry, request);
    }
};

// Qt Test calls this by its name before the first slot, and a failed check here keeps the test
// slots from running. The two sessions opened here serve the whole class, one for making changes
// and one for reading the matrix and for being refused changes.
void TestDevServerGrants::initTestCase()
{
    server_ = std::make_unique<DevServer>();
    admin_ = std::make_unique<IdentityClient>(*server_);
    auditor_ = std::make_unique<IdentityClient>(*server_);
    QVERIFY(admin_->signIn(*server_, "admin").ok());
    QVERIFY(auditor_->signIn(*server_, "auditor").ok());
}

void TestDevServerGrants::cleanupTestCase()
{
    // The clients go before the server they are connected to.
    admin_.reset();
    auditor_.reset();
    server_.reset();
}

void TestDevServerGrants::registry()
{
    // Signs in as somebody other than admin or auditor, so the listing has to be readable without
    // either of those accounts.
    IdentityClient member(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    const auto reply = member.call(member.grants, &v1::GrantService::Stub::ListApps, v1::ListAppsRequest());
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    const auto &apps = reply.message.apps();
    // Has to come before the indexing below: a failed QVERIFY leaves the function, so apps[0] is
    // not touched in an empty list.
    QVERIFY(apps.size() >= 5);
    QCOMPARE(apps[0].id(), std::string("quorvel"));
    QCOMPARE(apps[0].roles_size(), 2);
    QCOMPARE(apps[0].roles(0).id(), std::string("identity-admin"));
    QVERIFY(apps[0].roles(0).privileged());
    QCOMPARE(apps[0].roles(1).id(), std::string("identity-auditor"));
    QVERIFY(!apps[0].roles(1).privileged());

    int enforced = 0, scoped = 0, privileged = 0;
    // Starts at 1 because the application at index 0 has just been checked by itself. The three
    // counters therefore describe the others alone, and adding a bool to an int counts the true
    // ones.
    for (int i = 1; i < apps.size(); ++i) {
        enforced += apps[i].integration() == v1::APP_INTEGRATION_ENFORCED;
        QVERIFY(apps[i].integration() != v1::APP_INTEGRATION_UNSPECIFIED);
        for (const auto &role : apps[i].roles()) {
            QVERIFY2(role.help().size() > 20, role.id().c_str());
            scoped += role.operator_scoped();
            privileged += role.privileged();
            // Incompatibility is named on both sides.
            for (const auto &other : role.incompatible_with()) {
                // If role A names B, B must exist in the same application and name A exactly once.
                // A name that leads nowhere fails the first check; a one-sided or repeated entry
                // fails the second.
                const auto it = std::find_if(apps[i].roles().begin(), apps[i].roles().end(),
                                             [&](const v1::AppRole &r) { return r.id() == other; });
                QVERIFY(it != apps[i].roles().end());
                QVERIFY(std::count(it->incompatible_with().begin(), it->incompatible_with().end(),
                                   role.id()) == 1);
            }
        }
    }
    // Exactly one application besides the first is enforced. The two counts after it have to be
    // above zero, since a registry without operator-scoped or privileged roles would leave the
    // rules of granting nothing to act on.
    QCOMPARE(enforced, 1);
    QVERIFY(scoped > 0);
    QVERIFY(privileged > 0);

    QCOMPARE(reply.message.registry_hash().size(), 64u);
    const auto status =
        member.call(member.system, &v1::SystemService::Stub::GetSystemStatus, v1::GetSystemStatusRequest());
    // Two services report the hash and must agree; a difference would mean that they describe
    // different registries.
    QCOMPARE(status.message.registry_hash(), reply.message.registry_hash());
}

// An empty appId asks for the whole matrix. someRows and noRows name people who must and must not
// appear, and further rows don't fail a case. The number of applications is exact, though:
// registry() accepts five or more, while a matrix with a sixth one fails here.
void TestDevServerGrants::accessMatrix_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<QStringList>("someRows");
    QTest::addColumn<QStringList>("noRows");
    QTest::addColumn<int>("apps");

    QTest::newRow("everyone active, every app") << "" << false << QStringList{"admin", "member", "newcomer"}
                                                << QStringList{"dana.fox", "erik.holm"} << 5;
    QTest::newRow("with the inactive")
        << "" << true << QStringList{"member", "dana.fox", "erik.holm"} << QStringList{} << 5;
    // The people in noRows are left out for different reasons. dana.fox does hold something in
    // billing, as the next case shows, and is missing because inactive people were not asked for;
    // member stays out in both cases.
    QTest::newRow("holders in billing") << "billing" << false << QStringList{"mia.horvat", "liam.obrien"}
                                        << QStringList{"member", "admin", "dana.fox"} << 1;
    QTest::newRow("holders in billing, with the inactive")
        << "billing" << true << QStringList{"mia.horvat", "dana.fox"} << QStringList{"member"} << 1;
}

void TestDevServerGrants::accessMatrix()
{
    QFETCH(QString, appId);
    QFETCH(bool, inactive);
    QFETCH(QStringList, someRows);
    QFETCH(QStringList, noRows);
    QFETCH(int, apps);

    v1::GetAccessMatrixRequest request;
    request.set_app_id(appId.toStdString());
    request.set_include_inactive(inactive);
    // Sent as the auditor, who may read the matrix but is refused changes with code 7 in
    // expiryRules() and revoking().
    const auto reply = auditor_->call(auditor_->grants, &v1::GrantService::Stub::GetAccessMatrix, request);
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    QCOMPARE(reply.message.apps_size(), apps);
    QStringList rows;
    for (const auto &row : reply.message.rows()) {
        rows << QString::fromStdString(row.person().username());
        // With a filter set, a row may carry entries of that one application and no other, even if
        // the person holds roles elsewhere.
        for (const auto &entry : row.apps())
            QVERIFY(appId.isEmpty() || entry.app_id() == appId.toStdString());
        if (row.person().username() == "liam.obrien") {
            // The payment approver's grant runs out in 60 days.
            const auto days = (row.next_expiry().seconds() - inSeconds(0).seconds()) / day;
            // Whole-number division drops the time passed since the grant was set up. Five seconds
            // later, 60 * 86400 - 5 = 5183995, and 5183995 / 86400 gives 59, so both 59 and 60 are
            // right.
            QVERIFY2(days >= 59 && days <= 60, qPrintable(QString::number(days)));
        }
        // No grant of this person has an end, so the field must be absent rather than zero. This
        // block and the one above run just when the row is there; that it is there is checked by
        // the lists below.
        if (row.person().username() == "mia.horvat") {
            QVERIFY(!row.has_next_expiry());
            // The row carries the whole person record, as GetPerson gives it.
            QVERIFY(row.person().SerializeAsString() == person("mia.horvat").person().SerializeAsString());
        }
    }
    for (const QString &user : someRows)
        QVERIFY2(rows.contains(user), qPrintable(user));
    for (const QString &user : noRows)
        QVERIFY2(!rows.contains(user), qPrintable(user));
}

void TestDevServerGrants::accessMatrixOfUnknownApp()
{
    v1::GetAccessMatrixRequest request;
    request.set_app_id("no-such-app");
    const auto reply = auditor_->call(auditor_->grants, &v1::GrantService::Stub::GetAccessMatrix, request);
    // Codes are compared as plain gRPC numbers. Here 3 is INVALID_ARGUMENT: an unknown application
    // is an error that names the id, and not an empty matrix.
    QCOMPARE(reply.code(), 3);
    QVERIFY2(reply.text().contains("no-such-app"), qPrintable(reply.text()));
}

// Guards against matrix rows that lag behind the people they show. The same comparison is made
// before any change, after a sign-in and after a rename; if rows were kept by version alone, the
// sign-in would be the step that fails.
void TestDevServerGrants::accessMatrixFollowsChanges()
{
    // The row of `user`, as bytes, next to GetPerson's answer for the same person.
    const auto rowMatches = [this](const std::string &user) {
        // Both answers are fetched on each call, the matrix first. A person without a row counts
        // as a mismatch, so the closing false also catches a row that has gone missing.
        const auto reply = auditor_->call(auditor_->grants, &v1::GrantService::Stub::GetAccessMatrix,
                                          v1::GetAccessMatrixRequest());
        for (const auto &row : reply.message.rows())
            if (row.person().username() == user)
                return row.person().SerializeAsString() == person(user).person().SerializeAsString();
        return false;
    };
    QVERIFY(rowMatches("member"));

    // A sign-in changes the record without raising its version.
    IdentityClient member(*server_);
    QVERIFY(member.signIn(*server_, "member").ok());
    QVERIFY(rowMatches("member"));

    v1::UpdatePersonRequest rename;
    rename.set_username("member");
    // A change is accepted only with the person's current version, so it is read right before
    // sending. The rename stays on the shared server, but later slots find people by user name,
    // which it leaves alone.
    rename.set_expected_version(person("member").person().version());
    rename.set_display_name("Member Renamed");
    QVERIFY(admin_->call(admin_->people, &v1::PeopleService::Stub::UpdatePerson, rename).ok());
    QVERIFY(rowMatches("member"));
}

// The cases run in order on the shared server, and accepted ones leave their grants behind. A
// status of 0 covers two outcomes: with asRequest false the role is held at once, with asRequest
// true no grant exists yet and an approval request waits.
void TestDevServerGrants::grantRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<int>("expiresIn"); // seconds; 0 for none
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("asRequest");
    // A part of the expected reply text. Accepted cases leave it empty, and an empty string is
    // contained in any text.
    QTest::addColumn<QString>("says");

    const QString why = "Joins the incident team.";
    QTest::newRow("plain role, at once") << "member"
                                         << "status-board"
                                         << "board-viewer"
                                         << "" << 30 * 86400 << why << 0 << false << "";
    QTest::newRow("operator-scoped, with its operator") << "member"
                                                        << "activation"
                                                        << "activation-agent"
                                                        << "op-alpine" << 0 << why << 0 << false << "";
    // anna.schmidt already holds this role for op-nordic, as a later case shows. The operator is
    // thus part of what makes two grants different, and the second one is not a duplicate.
    QTest::newRow("same role for another operator") << "anna.schmidt"
                                                    << "activation"
                                                    << "activation-agent"
                                                    << "op-alpine" << 0 << why << 0 << false << "";
    QTest::newRow("privileged: a request") << "member"
                                           << "status-board"
                                           << "board-publisher"
                                           << "" << 0 << why << 0 << true << "";
    // The request itself is well formed but clashes with a role already held, hence 9,
    // FAILED_PRECONDITION. payment-approver is a privileged role, so the clash has to be found
    // before an approval request would be opened.
    QTest::newRow("incompatible with one held")
        << "mia.horvat"
        << "billing"
        << "payment-approver"
        << "" << 0 << why << 9 << false << "cannot be held together with invoice-clerk";
    // The operator rule works in both directions: a scoped role needs an operator, and the next
    // case shows that a role without scope refuses one. Both answer 3.
    QTest::newRow("operator missing") << "member"
                                      << "activation"
                                      << "activation-agent"
                                      << "" << 0 << why << 3 << false << "name the operator";
    QTest::newRow("operator for a role without")
        << "member"
        << "billing"
        << "billing-viewer"
        << "op-nordic" << 0 << why << 3 << false << "leave the operator empty";
    QTest::newRow("expiry in the past") << "member"
                                        << "status-board"
                                        << "board-editor"
                                        << "" << -60 << why << 3 << false << "in the past";
    QTest::newRow("unknown app") << "member"
                                 << "payroll"
                                 << "clerk"
                                 << "" << 0 << why << 3 << false << "no application";
    QTest::newRow("unknown role") << "member"
                                  << "billing"
                                  << "janitor"
                                  << "" << 0 << why << 3 << false << "no role";
    // Person, role and operator all match an existing grant, which gives 6, ALREADY_EXISTS.
    QTest::newRow("already held") << "anna.schmidt"
                                  << "activation"
                                  << "activation-agent"
                                  << "op-nordic" << 0 << why << 6 << false << "already holds";
    // No earlier case asks for this role, so the waiting request is part of the data the server
    // starts with.
    QTest::newRow("privileged, already asked for")
        << "anna.schmidt"
        << "activation"
        << "activation-supervisor"
        << "op-nordic" << 0 << why << 6 << false << "already waiting";
    // Application and role are the ones that succeed in the first case; the person's state alone
    // leads to the refusal.
    QTest::newRow("disabled person") << "dana.fox"
                                     << "status-board"
                                     << "board-viewer"
                                     << "" << 0 << why << 9 << false << "not active";
    // A reason made of blanks counts as no reason.
    QTest::newRow("no reason") << "member"
                               << "status-board"
                               << "board-editor"
                               << "" << 0 << "  " << 3 << false << "reason";
}

void TestDevServerGrants::grantRules()
{
    QFETCH(QString, user);
    QFETCH(QString, app);
    QFETCH(QString, role);
    QFETCH(QString, operatorId);
    QFETCH(int, expiresIn);
    QFETCH(QString, reason);
    QFETCH(int, status);
    QFETCH(bool, asRequest);
    QFETCH(QString, says);

    // Counted anew for each case, because the cases before it may have given the same person a
    // grant.
    const int grantsBefore = person(user.toStdString()).grants_size();
    v1::GrantRoleRequest request;
    request.set_username(user.toStdString());
    auto &spec = *request.mutable_grant();
    spec.set_app_id(app.toStdString());
    spec.set_role(role.toStdString());
    spec.set_operator_id(operatorId.toStdString());
    // Zero leaves the field absent, which means a grant without an end.
    if (expiresIn != 0)
        *spec.mutable_expires_at() = inSeconds(expiresIn);
    spec.set_reason(reason.toStdString());
    const auto reply = admin_->call(admin_->grants, &v1::GrantService::Stub::GrantRole, request);
    QCOMPARE(reply.code(), status);
    QVERIFY2(reply.text().contains(says), qPrintable(reply.text()));

    const auto after = person(user.toStdString());
    // A refusal and a waiting request have the same effect on the person: the number of grants
    // doesn't move. Just the remaining outcome, accepted and not waiting, adds exactly one.
    if (status != 0 || asRequest) {
        QCOMPARE(after.grants_size(), grantsBefore);
    } else {
        QVERIFY(!reply.message.has_approval_request());
        const auto &grant = reply.message.grant();
        QCOMPARE(grant.granted_by(), std::string("admin"));
        QCOMPARE(grant.operator_id(), operatorId.toStdString());
        // Compares two yes-or-no values: an end comes back exactly when one was asked for. An
        // absent timestamp reads as the default one, with 0 seconds.
        QCOMPARE(grant.expires_at().seconds() != 0, expiresIn != 0);
        QCOMPARE(after.grants_size(), grantsBefore + 1);
    }
    if (asRequest) {
        const auto &asked = reply.message.approval_request();
        QVERIFY(!reply.message.has_grant());
        QCOMPARE(asked.kind(), v1::APPROVAL_KIND_GRANT_ROLE);
        QCOMPARE(asked.state(), v1::APPROVAL_STATE_PENDING);
        QCOMPARE(asked.grant().role(), role.toStdString());
        QCOMPARE(asked.requested_by(), std::string("admin"));
        QVERIFY(asked.eligible_approvers_size() > 0);
        // Whoever asks must not be among those who may approve, while the line before makes sure
        // that somebody else can.
        QVERIFY(std::find(asked.eligible_approvers().begin(), asked.eligible_approvers().end(), "admin") ==
                asked.eligible_approvers().end());
    }
}

// Taking time away from a grant acts at once, and adding time to a privileged one has to be
// approved. The steps on liam.obrien's grant build on one another, from about 60 days to 30 and
// then to a request for 90, so their order matters.
void TestDevServerGrants::expiryRules()
{
    // Shortening a privileged grant acts at once.
    auto reply = setExpiry("liam.obrien", "billing", "payment-approver", 30 * day);
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    QVERIFY(!reply.message.has_approval_request());
    // Kept to prove further down that the request for 90 days left the actual end where it was.
    const auto thirtyDays = reply.message.grant().expires_at().seconds();
    // inSeconds() reads the clock again after the call, so the two values may differ by the time
    // it took; up to a minute is accepted.
    QVERIFY(std::abs(thirtyDays - inSeconds(30 * day).seconds()) < 60);

    // Lengthening it waits for approval; the grant is unchanged.
    reply = setExpiry("liam.obrien", "billing", "payment-approver", 90 * day);
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    // A reference into `reply`, so everything about this request has to be read before `reply` is
    // assigned again.
    const auto &asked = reply.message.approval_request();
    QCOMPARE(asked.kind(), v1::APPROVAL_KIND_EXTEND_GRANT);
    // The temporary person lives until the comparison is done. Storing the pointer in a variable
    // first would leave it dangling.
    QCOMPARE(asked.grant_id(), findGrant(person("liam.obrien"), "billing", "payment-approver")->id());
    QCOMPARE(asked.grant().role(), std::string("payment-approver"));
    QVERIFY(std::abs(asked.grant().expires_at().seconds() - inSeconds(90 * day).seconds()) < 60);
    QCOMPARE(findGrant(person("liam.obrien"), "billing", "payment-approver")->expires_at().seconds(),
             thirtyDays);
    // Asking for no end at all is also a lengthening, and it meets the request for 90 days that
    // still waits: 6, ALREADY_EXISTS.
    QCOMPARE(setExpiry("liam.obrien", "billing", "payment-approver", std::nullopt).code(), 6);

    // Setting an end where there was none acts at once; removing it again is a request.
    reply = setExpiry("zoe.laurent", "status-board", "board-publisher", 10 * day);
    QVERIFY(reply.ok() && reply.message.has_grant());
    reply = setExpiry("zoe.laurent", "status-board", "board-publisher", std::nullopt);
    QVERIFY(reply.ok());
    QCOMPARE(reply.message.approval_request().kind(), v1::APPROVAL_KIND_EXTEND_GRANT);
    // In the request, the missing field is the wanted result: a grant without an end.
    QVERIFY(!reply.message.approval_request().grant().has_expires_at());

    // A role that is not privileged is extended at once.
    reply = setExpiry("noah.jensen", "activation", "activation-agent", 30 * day);
    QVERIFY(reply.ok() && reply.message.has_grant());

    QCOMPARE(setExpiry("noah.jensen", "activation", "activation-agent", -day).code(), 3);
    // "nobody" has no such grant, so setExpiry() sends its made-up id and the answer is 5,
    // NOT_FOUND.
    QCOMPARE(setExpiry("nobody", "activation", "activation-agent", day).code(), 5);
    v1::SetGrantExpiryRequest byAuditor;
    // The id is looked up through admin and belongs to a live grant, so the 7, PERMISSION_DENIED,
    // is about the caller and not about a missing grant.
    byAuditor.set_grant_id(findGrant(person("noah.jensen"), "activation", "activation-agent")->id());
    byAuditor.set_reason("Trying.");
    QCOMPARE(auditor_->call(auditor_->grants, &v1::GrantService::Stub::SetGrantExpiry, byAuditor).code(), 7);
}

void TestDevServerGrants::revoking()
{
    // Has to outlive `held`, which points into it.
    const auto hana = person("hana.sato");
    const v1::Grant *held = findGrant(hana, "network-ops", "noc-observer");
    QVERIFY(held);
    v1::RevokeGrantRequest request;
    request.set_grant_id(held->id());
    request.set_reason("Moved to the billing team.");
    // Tried before the real revocation, while the grant is still live. That admin can end it on
    // the next line also shows that the refused call changed nothing.
    QCOMPARE(auditor_->call(auditor_->grants, &v1::GrantService::Stub::RevokeGrant, request).code(), 7);
    const auto ended = admin_->call(admin_->grants, &v1::GrantService::Stub::RevokeGrant, request);
    QVERIFY2(ended.ok(), qPrintable(ended.text()));
    QVERIFY(ended.message.ended_at().seconds() > 0);
    QCOMPARE(ended.message.ended_by(), std::string("admin"));
    QCOMPARE(ended.message.end_reason(), std::string("Moved to the billing team."));
    QVERIFY(!findGrant(person("hana.sato"), "network-ops", "noc-observer"));
    // The id is still known after the grant has ended, so revoking it again gives 9 and not the 5
    // of an unknown id.
    QCOMPARE(admin_->call(admin_->grants, &v1::GrantService::Stub::RevokeGrant, request).code(), 9);
    request.set_reason("");
    // Another person's live grant is used, so the empty reason is the one thing wrong with the
    // request.
    request.set_grant_id(findGrant(person("julia.costa"), "billing", "billing-viewer")->id());
    QCOMPARE(admin_->call(admin_->grants, &v1::GrantService::Stub::RevokeGrant, request).code(), 3);
    // The reason is still empty here, yet the answer is 5: an unknown grant is reported ahead of a
    // missing reason.
    request.set_grant_id("g-unknown");
    QCOMPARE(admin_->call(admin_->grants, &v1::GrantService::Stub::RevokeGrant, request).code(), 5);
}

void TestDevServerGrants::grantsEndByThemselves()
{
    // Grants a role for two seconds and then waits for the server to end it. inSeconds() drops the
    // fraction of the current second, so the grant really lasts between one and two seconds, which
    // still leaves its end in the future when the request arrives.
    v1::GrantRoleRequest request;
    request.set_username("wren.adams");
    request.mutable_grant()->set_app_id("network-ops");
    request.mutable_grant()->set_role("noc-observer");
    *request.mutable_grant()->mutable_expires_at() = inSeconds(2);
    request.mutable_grant()->set_reason("Shadowing the night shift once.");
    const auto granted = admin_->call(admin_->grants, &v1::GrantService::Stub::GrantRole, request);
    QVERIFY2(granted.ok(), qPrintable(granted.text()));
    const std::string id = granted.message.grant().id();

    // The server's own clock ends it, with an audit entry by "system".
    v1::ListAuditRequest audit;
    audit.set_person("wren.adams");
    audit.set_action("grant.expire");
    // The call is repeated until one entry is there or ten seconds have passed. The filter on
    // person and action keeps other entries, such as the one for granting, out of the count.
    QTRY_VERIFY_WITH_TIMEOUT(
        admin_->call(admin_->audit, &v1::AuditService::Stub::ListAudit, audit).message.entries_size() == 1,
        10000);
    // Fetched once more, because the polling expression keeps no reply.
    const auto entry =
        admin_->call(admin_->audit, &v1::AuditService::Stub::ListAudit, audit).message.entries(0);
    QCOMPARE(entry.actor(), std::string("system"));
    QCOMPARE(entry.object_id(), id);
    QVERIFY(!findGrant(person("wren.adams"), "network-ops", "noc-observer"));
}

// Creating a person together with grants is all or nothing when a grant is invalid, but a
// privileged role is no error: the person is created, and that role waits for approval.
void TestDevServerGrants::creatingWithGrants()
{
    v1::CreatePersonRequest request;
    request.set_username("grace.hall");
    request.set_display_name("Grace Hall");
    // Appends to the captured request, which is sent twice with different contents.
    auto addGrant = [&](const char *app, const char *role) {
        auto *spec = request.add_grants();
        spec->set_app_id(app);
        spec->set_role(role);
        spec->set_reason("Joins the communications team.");
    };
    addGrant("status-board", "board-viewer");
    addGrant("status-board", "board-nonsense");
    QCOMPARE(admin_->call(admin_->people, &v1::PeopleService::Stub::CreatePerson, request).code(), 3);
    QCOMPARE(admin_->getPerson("grace.hall").code(), 5); // nothing was created

    // Takes away the unknown role and keeps board-viewer, so the second attempt differs from the
    // refused one in a single grant.
    request.mutable_grants()->RemoveLast();
    addGrant("status-board", "board-publisher");
    const auto created = admin_->call(admin_->people, &v1::PeopleService::Stub::CreatePerson, request);
    QVERIFY2(created.ok(), qPrintable(created.text()));
    QCOMPARE(created.message.grants_size(), 1);
    QCOMPARE(created.message.grants(0).role(), std::string("board-viewer"));
    QCOMPARE(created.message.approval_requests_size(), 1);
    QCOMPARE(created.message.approval_requests(0).grant().role(), std::string("board-publisher"));
    // The request already names a person who came into being in the same call.
    QCOMPARE(created.message.approval_requests(0).target_username(), std::string("grace.hall"));
    QCOMPARE(person("grace.hall").grants_size(), 1);

    // A person added later takes their place among the matrix rows, in user-name order.
    const auto matrix = auditor_->call(auditor_->grants, &v1::GrantService::Stub::GetAccessMatrix,
                                       v1::GetAccessMatrixRequest());
    QVERIFY2(matrix.ok(), qPrintable(matrix.text()));
    std::vector<std::string> rows;
    for (const auto &row : matrix.message.rows())
        rows.push_back(row.person().username());
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
    QVERIFY(std::count(rows.begin(), rows.end(), "grace.hall") == 1);
    // Neither first nor last, so a row merely added at one end would be noticed. The count before
    // this line also proves that `rows` is not empty, which front() and back() need.
    QVERIFY(rows.front() != "grace.hall" && rows.back() != "grace.hall");
}

QTEST_GUILESS_MAIN(TestDevServerGrants)
#include "test_devserver_grants.moc"
