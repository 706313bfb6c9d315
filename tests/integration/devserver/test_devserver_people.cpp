// People, versions, paging, validation, authorisation and the admin tool of
// the development identity server, through a real grpc++ client.
#include "IdentityClient.h"

#include <QTest>

#include <functional>
#include <memory>
#include <set>

using quorvel::test::DevServer;

namespace {

// Versioned changes of one person, each sent with the given version.
using VersionedCall = std::function<int(IdentityClient &, const std::string &user, std::int64_t version)>;

// Fills the three fields that several requests share, so it fits any message type with these
// setters. The reason must not be blank, since that is refused with 3, and disableEndsSessions()
// expects this exact text back as the reason recorded for the state.
template <class Request> Request stateChange(const std::string &user, std::int64_t version)
{
    Request request;
    request.set_username(user);
    request.set_expected_version(version);
    request.set_reason("Checked with the team lead.");
    return request;
}

} // namespace

// Most cases start a server of their own, because they change people and often send version 1,
// which is right just as long as nobody has changed that person before. Two table-driven cases,
// listFilters() and createValidation(), share one server instead.
class TestDevServerPeople : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shared_ = std::make_unique<DevServer>(); }
    void cleanupTestCase() { shared_.reset(); }
    void staleVersionChangesNothing_data();
    void staleVersionChangesNothing();
    void pagesOfPeople();
    void renamedPersonMovesInTheList();
    void listFilters_data();
    void listFilters();
    void createValidation_data();
    void createValidation();
    void createdPersonSignsInOnce();
    void authorisation_data();
    void authorisation();
    void disableEndsSessions();
    void enablingIsARequest();
    void offboarding();
    void resettingPassword();
    void resettingSecondFactor();
    void linkedAccountsAreStamped();
    void adminToolRecordsChanges();

private:
    // For cases that change nothing another case relies on.
    std::unique_ptr<DevServer> shared_;

    // A failed check leaves this helper alone: the test is marked as failed, but the calling
    // function goes on.
    static void signInAs(const DevServer &server, IdentityClient &client, const QString &user)
    {
        const auto reply = client.signIn(server, user);
        QVERIFY2(reply.ok(), qPrintable(reply.text()));
    }
};

// The change column holds a function, so one test body can try every kind of versioned change.
// Each function sends its change with the version it is given and returns the status code.
void TestDevServerPeople::staleVersionChangesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<VersionedCall>("change");

    QTest::newRow("UpdatePerson")
        << "member" << VersionedCall([](IdentityClient &c, const std::string &u, std::int64_t v) {
               v1::UpdatePersonRequest r;
               r.set_username(u);
               r.set_expected_version(v);
               r.set_display_name("Jonas W. Weber");
               return c.call(c.people, &v1::PeopleService::Stub::UpdatePerson, r).code();
           });
    QTest::newRow("DisablePerson") << "member"
                                   << VersionedCall(
                                          [](IdentityClient &c, const std::string &u, std::int64_t v) {
                                              return c
                                                  .call(c.people, &v1::PeopleService::Stub::DisablePerson,
                                                        stateChange<v1::DisablePersonRequest>(u, v))
                                                  .code();
                                          });
    // Uses somebody who is disabled, because enabling an active person is refused with 9 whatever
    // the version.
    QTest::newRow("EnablePerson") << "dana.fox"
                                  << VersionedCall(
                                         [](IdentityClient &c, const std::string &u, std::int64_t v) {
                                             return c
                                                 .call(c.people, &v1::PeopleService::Stub::EnablePerson,
                                                       stateChange<v1::EnablePersonRequest>(u, v))
                                                 .code();
                                         });
    QTest::newRow("OffboardPerson") << "member"
                                    << VersionedCall(
                                           [](IdentityClient &c, const std::string &u, std::int64_t v) {
                                               return c
                                                   .call(c.people, &v1::PeopleService::Stub::OffboardPerson,
                                                         stateChange<v1::OffboardPersonRequest>(u, v))
                                                   .code();
                                           });
    QTest::newRow("ResetPassword") << "member"
                                   << VersionedCall(
                                          [](IdentityClient &c, const std::string &u, std::int64_t v) {
                                              return c
                                                  .call(c.people, &v1::PeopleService::Stub::ResetPassword,
                                                        stateChange<v1::ResetPasswordRequest>(u, v))
                                                  .code();
                                          });
    QTest::newRow("ResetSecondFactor")
        << "member" << VersionedCall([](IdentityClient &c, const std::string &u, std::int64_t v) {
               return c
                   .call(c.people, &v1::PeopleService::Stub::ResetSecondFactor,
                         stateChange<v1::ResetSecondFactorRequest>(u, v))
                   .code();
           });
    // Sends an empty list of accounts. With the right version this is a valid change like the
    // others and has to raise the version by one.
    QTest::newRow("SetLinkedAccounts")
        << "member" << VersionedCall([](IdentityClient &c, const std::string &u, std::int64_t v) {
               v1::SetLinkedAccountsRequest r;
               r.set_username(u);
               r.set_expected_version(v);
               return c.call(c.people, &v1::PeopleService::Stub::SetLinkedAccounts, r).code();
           });
}

void TestDevServerPeople::staleVersionChangesNothing()
{
    QFETCH(QString, user);
    QFETCH(VersionedCall, change);
    // A server for each case, since the last call of the test goes through and changes the person.
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");
    const auto before = admin.getPerson(user).message;
    const std::int64_t version = before.person().version();

    // An older and a newer version are both refused with 10, ABORTED. For a person at version 1
    // the calls send 0 and 2, so 0 is not taken as a wish to skip the check.
    QCOMPARE(change(admin, user.toStdString(), version - 1), 10);
    QCOMPARE(change(admin, user.toStdString(), version + 1), 10);
    const auto after = admin.getPerson(user).message;
    // Comparing the whole reply as bytes also covers what belongs to the person besides the
    // record, such as grants and sessions.
    QCOMPARE(after.SerializeAsString(), before.SerializeAsString());

    // The same call with the right version succeeds, which shows that the refusals above were
    // about the version and nothing else.
    QCOMPARE(change(admin, user.toStdString(), version), 0);
    const auto changed = admin.getPerson(user).message;
    // Enabling only asks; the person is unchanged until approved.
    QCOMPARE(changed.person().version(), user == "dana.fox" ? version : version + 1);
}

// Walks through the list page by page and checks that nobody is repeated, nobody is missing and
// the order holds across the borders between pages. The 450 people and the admin make 451, which
// is 200 + 200 + 51 and so three pages.
void TestDevServerPeople::pagesOfPeople()
{
    DevServer server("large:450");
    IdentityClient admin(server);
    signInAs(server, admin, "admin");

    std::vector<std::string> names;
    std::set<std::string> seen;
    v1::ListPeopleRequest request;
    request.set_page_size(1000); // more than a page allows
    int pages = 0;
    // The first round sends no token; after that, the token from each reply goes back in the same
    // request. An empty token ends the list, and the limit of ten stops a server that keeps
    // handing out tokens.
    do {
        const auto page = admin.call(admin.people, &v1::PeopleService::Stub::ListPeople, request);
        QVERIFY(page.ok());
        // The oversized request is cut down to 200 and not refused.
        QVERIFY(page.message.people_size() <= 200);
        for (const auto &p : page.message.people()) {
            // insert() reports false for a user name seen before, on this page or an earlier one.
            QVERIFY2(seen.insert(p.username()).second, p.username().c_str());
            // The list is ordered by display name regardless of case, so the names are folded
            // before their order is checked.
            names.push_back(QString::fromStdString(p.display_name()).toCaseFolded().toStdString());
        }
        request.set_page_token(page.message.next_page_token());
        ++pages;
    } while (!request.page_token().empty() && pages < 10);
    QCOMPARE(pages, 3);
    QCOMPARE(seen.size(), 451u); // with the admin
    QVERIFY(std::is_sorted(names.begin(), names.end()));

    // A token the server didn't issue is INVALID_ARGUMENT, and does not quietly start again from
    // the first page.
    request.set_page_token("not a token");
    QCOMPARE(admin.call(admin.people, &v1::PeopleService::Stub::ListPeople, request).code(), 3);
}

// The list follows display names, so a rename has to move the person while the user name stays the
// same. Moving there and back shows that the old position is given up too.
void TestDevServerPeople::renamedPersonMovesInTheList()
{
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");
    // A page of one shows who is at the head of the list. Anything but exactly one person gives an
    // empty string, which matches nobody.
    const auto firstListed = [&] {
        v1::ListPeopleRequest request;
        request.set_page_size(1);
        const auto page = admin.call(admin.people, &v1::PeopleService::Stub::ListPeople, request);
        return page.message.people_size() == 1 ? page.message.people(0).username() : std::string();
    };
    const auto rename = [&](const std::string &name) {
        v1::UpdatePersonRequest request;
        request.set_username("member");
        // Read again for each rename, because the first one raises the version and the second
        // would otherwise be refused.
        request.set_expected_version(admin.getPerson(QStringLiteral("member")).message.person().version());
        request.set_display_name(name);
        return admin.call(admin.people, &v1::PeopleService::Stub::UpdatePerson, request).ok();
    };
    const std::string before = firstListed();
    // If member were at the head already, the first rename would prove nothing.
    QVERIFY(before != "member");
    QVERIFY(rename("aaaa First"));
    QCOMPARE(firstListed(), std::string("member"));
    QVERIFY(rename("Zz Last"));
    // With member at the far end, the person who was first before has to be first again.
    QCOMPARE(firstListed(), before);
}

// The expected list is complete and in order. An empty list of states means people in every state.
void TestDevServerPeople::listFilters_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("disabled") << QList<int>{v1::PERSON_STATE_DISABLED} << ""
                              << QStringList{"dana.fox", "omar.haddad", "yuki.tanaka"};
    QTest::newRow("name, any case") << QList<int>{} << "BERG" << QStringList{"nina.berg", "tomas.berg"};
    QTest::newRow("user name part") << QList<int>{} << "koch" << QStringList{"ines.koch"};
    // State and query have to hold together: "o" alone would also match omar.haddad, who is
    // disabled and so stays out.
    QTest::newRow("query and state") << QList<int>{v1::PERSON_STATE_OFFBOARDED} << "o"
                                     << QStringList{"erik.holm", "sofia.rossi"};
    // No match is an empty list with an OK status, not an error.
    QTest::newRow("nobody") << QList<int>{} << "zzz" << QStringList{};
}

void TestDevServerPeople::listFilters()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // This case only reads people, so it can use the shared server.
    const DevServer &server = *shared_;
    IdentityClient auditor(server);
    signInAs(server, auditor, "auditor");
    v1::ListPeopleRequest request;
    // The states travel through the table as plain numbers and become enum values again here.
    for (int s : states)
        request.add_states(static_cast<v1::PersonState>(s));
    request.set_query(query.toStdString());
    const auto reply = auditor.call(auditor.people, &v1::PeopleService::Stub::ListPeople, request);
    QVERIFY(reply.ok());
    QStringList names;
    for (const auto &p : reply.message.people())
        names << QString::fromStdString(p.username());
    // Comparing the lists also checks the order, and a person too many fails as well as one too
    // few.
    QCOMPARE(names, expected);
}

// Several cases sit right at a limit: a display name may have 80 characters but not 81, while a
// user name of 1 or of 33 characters is refused.
void TestDevServerPeople::createValidation_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("status");

    QTest::newRow("fine") << "new.person_1"
                          << "New Person" << 0;
    QTest::newRow("80-character name") << "long.name" << QString(80, 'n') << 0;
    // The case before has already taken this user name, yet the answer is 3 and not 6, so the
    // length of the display name is judged first.
    QTest::newRow("81-character name") << "long.name" << QString(81, 'n') << 3;
    QTest::newRow("blank name") << "blank.name"
                                << "   " << 3;
    QTest::newRow("one character") << "a"
                                   << "A" << 3;
    QTest::newRow("33 characters") << QString(33, 'a') << "A" << 3;
    QTest::newRow("upper case") << "New.Person"
                                << "A" << 3;
    QTest::newRow("starts with a dot") << ".person"
                                       << "A" << 3;
    QTest::newRow("taken") << "member"
                           << "Another Member" << 6;
    // Offboarding doesn't free a user name; using it again gives 6, as for an active person.
    QTest::newRow("taken by an offboarded person") << "erik.holm"
                                                   << "Erik Two" << 6;
}

void TestDevServerPeople::createValidation()
{
    QFETCH(QString, username);
    QFETCH(QString, displayName);
    QFETCH(int, status);
    const DevServer &server = *shared_;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");
    v1::CreatePersonRequest request;
    request.set_username(username.toStdString());
    request.set_display_name(displayName.toStdString());
    const auto reply = admin.call(admin.people, &v1::PeopleService::Stub::CreatePerson, request);
    QCOMPARE(reply.code(), status);
    // Refusals carry a full sentence, hence the full stop. The rest describes a created person and
    // has no meaning for a refused request.
    if (status != 0) {
        QVERIFY(reply.text().endsWith('.'));
        return;
    }
    QCOMPARE(reply.message.person().created_by(), std::string("admin"));
    // New people start at version 1.
    QCOMPARE(reply.message.person().version(), 1);
    // The new person is to choose a password and has no second factor yet, so the first sign-in
    // works with the initial password alone and leads to the restricted session seen in
    // createdPersonSignsInOnce().
    QVERIFY(reply.message.person().must_change_password());
    QVERIFY(!reply.message.person().second_factor_enrolled());
    QVERIFY(reply.message.initial_password().size() >= 12);
}

void TestDevServerPeople::createdPersonSignsInOnce()
{
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");
    v1::CreatePersonRequest request;
    request.set_username("fresh.start");
    request.set_display_name("Fresh Start");
    const auto created = admin.call(admin.people, &v1::PeopleService::Stub::CreatePerson, request);
    QVERIFY(created.ok());

    // A client of its own, so the new person's session doesn't mix with the admin's.
    IdentityClient person(server);
    const auto login =
        person.login("fresh.start", QString::fromStdString(created.message.initial_password()));
    // No code was given and the sign-in still succeeds, because no second factor is enrolled. The
    // reply says what is left to do, and until then the session is restricted.
    QVERIFY(login.ok());
    QVERIFY(login.message.must_change_password());
    QVERIFY(login.message.needs_enrolment());
    QVERIFY(person.whoAmI().message.restricted());
}

// An action is a short phrase: its beginning selects the call and its last word is the target.
// "end sessions of admin" ends the sessions of admin; "list" and "create" need no target, so their
// last word is not used.
void TestDevServerPeople::authorisation_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");

    QTest::newRow("auditor reads another") << "auditor"
                                           << "read member" << 0;
    QTest::newRow("auditor lists people") << "auditor"
                                          << "list" << 0;
    QTest::newRow("auditor disables") << "auditor"
                                      << "disable member" << 7;
    QTest::newRow("auditor creates") << "auditor"
                                     << "create" << 7;
    QTest::newRow("member reads self") << "member"
                                       << "read member" << 0;
    QTest::newRow("member reads another") << "member"
                                          << "read admin" << 7;
    // The member gets 7 here too, just as for a person who exists, so the answer doesn't tell
    // whether there is such a user. The admin, who may read anyone, gets 5 for the same question.
    QTest::newRow("member reads nobody") << "member"
                                         << "read nobody" << 7;
    QTest::newRow("member lists people") << "member"
                                         << "list" << 7;
    QTest::newRow("member ends another's sessions") << "member"
                                                    << "end sessions of admin" << 7;
    // Reading one's own record is allowed, changing it this way is not.
    QTest::newRow("member edits self") << "member"
                                       << "update member" << 7;
    QTest::newRow("admin reads nobody") << "admin"
                                        << "read nobody" << 5;
    // The admin may reset passwords, but not the own one. The refusal is 9, FAILED_PRECONDITION,
    // and not the 7 of somebody without the role.
    QTest::newRow("admin resets own password") << "admin"
                                               << "reset password of admin" << 9;
    QTest::newRow("admin disables another") << "admin"
                                            << "disable member" << 0;
}

void TestDevServerPeople::authorisation()
{
    QFETCH(QString, caller);
    QFETCH(QString, action);
    QFETCH(int, status);
    // Started anew for each case, because the calls below send version 1 and one of them really
    // disables a person.
    DevServer server;
    IdentityClient client(server);
    signInAs(server, client, caller);
    // Field -1 counts from the end, so "reset password of admin" gives "admin".
    const std::string target = action.section(' ', -1).toStdString();

    // Not a gRPC code, so an action that matches no branch fails the comparison at the end.
    int code = -1;
    if (action.startsWith("read")) {
        code = client.getPerson(QString::fromStdString(target)).code();
    } else if (action == "list") {
        code = client.call(client.people, &v1::PeopleService::Stub::ListPeople, {}).code();
    } else if (action == "create") {
        v1::CreatePersonRequest r;
        r.set_username("someone.new");
        r.set_display_name("Someone New");
        code = client.call(client.people, &v1::PeopleService::Stub::CreatePerson, r).code();
    } else if (action.startsWith("disable")) {
        code = client
                   .call(client.people, &v1::PeopleService::Stub::DisablePerson,
                         stateChange<v1::DisablePersonRequest>(target, 1))
                   .code();
    } else if (action.startsWith("reset password")) {
        code = client
                   .call(client.people, &v1::PeopleService::Stub::ResetPassword,
                         stateChange<v1::ResetPasswordRequest>(target, 1))
                   .code();
    } else if (action.startsWith("update")) {
        v1::UpdatePersonRequest r;
        r.set_username(target);
        r.set_expected_version(1);
        r.set_display_name("Me Myself");
        code = client.call(client.people, &v1::PeopleService::Stub::UpdatePerson, r).code();
    } else if (action.startsWith("end sessions")) {
        v1::EndAllSessionsRequest r;
        r.set_username(target);
        code = client.call(client.sessions, &v1::SessionService::Stub::EndAllSessions, r).code();
    }
    QCOMPARE(code, status);
}

// Disabling has to take effect on a session that is already open, not just at the next sign-in.
// The member therefore signs in first and is cut off in the middle.
void TestDevServerPeople::disableEndsSessions()
{
    DevServer server;
    IdentityClient admin(server), member(server);
    signInAs(server, admin, "admin");
    signInAs(server, member, "member");
    const auto person = admin.getPerson("member").message.person();

    const auto disabled = admin.call(admin.people, &v1::PeopleService::Stub::DisablePerson,
                                     stateChange<v1::DisablePersonRequest>("member", person.version()));
    QVERIFY(disabled.ok());
    QCOMPARE(disabled.message.state(), v1::PERSON_STATE_DISABLED);
    QCOMPARE(disabled.message.state_changed_by(), std::string("admin"));
    QCOMPARE(disabled.message.state_reason(), std::string("Checked with the team lead."));
    // The session from before the change is no longer accepted: 16, UNAUTHENTICATED.
    QCOMPARE(member.whoAmI().code(), 16);
    QCOMPARE(admin.getPerson("member").message.sessions_size(), 0);
    QVERIFY(member.signIn(server, "member").text().contains("disabled"));

    // Sends the new version from the last reply, so the 9 is about the person being disabled
    // already; the old version would have given 10.
    const auto again =
        admin.call(admin.people, &v1::PeopleService::Stub::DisablePerson,
                   stateChange<v1::DisablePersonRequest>("member", disabled.message.version()));
    QCOMPARE(again.code(), 9);
    // Another person is used, so neither the state nor the version of member plays a part in the
    // refusal of a blank reason.
    auto noReason = stateChange<v1::DisablePersonRequest>("felix.braun", 1);
    noReason.set_reason("  ");
    QCOMPARE(admin.call(admin.people, &v1::PeopleService::Stub::DisablePerson, noReason).code(), 3);
}

// Enabling somebody needs a second person: the call opens a request, and dana.fox stays disabled
// until it is decided.
void TestDevServerPeople::enablingIsARequest()
{
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");

    const auto request = admin.call(admin.people, &v1::PeopleService::Stub::EnablePerson,
                                    stateChange<v1::EnablePersonRequest>("dana.fox", 1));
    QVERIFY2(request.ok(), qPrintable(request.text()));
    const auto &r = request.message;
    QCOMPARE(r.kind(), v1::APPROVAL_KIND_ENABLE_PERSON);
    QCOMPARE(r.state(), v1::APPROVAL_STATE_PENDING);
    QCOMPARE(r.target_username(), std::string("dana.fox"));
    QCOMPARE(r.requested_by(), std::string("admin"));
    // A request can be decided for 72 hours, which is 259200 seconds.
    QCOMPARE(r.expires_at().seconds() - r.requested_at().seconds(), 72 * 3600);
    // admin asked; mara.lind was created by admin, who asked; the others may decide.
    QCOMPARE(QList<std::string>(r.eligible_approvers().begin(), r.eligible_approvers().end()),
             (QList<std::string>{"ines.koch", "tomas.berg"}));
    // These are admin and mara.lind, and each entry has to say why the person may not decide.
    QCOMPARE(r.excluded_approvers_size(), 2);
    for (const auto &excluded : r.excluded_approvers())
        QVERIFY(!excluded.why().empty());

    const auto detail = admin.getPerson("dana.fox").message;
    QCOMPARE(detail.person().state(), v1::PERSON_STATE_DISABLED);
    QCOMPARE(detail.pending_requests_size(), 1);
    QCOMPARE(detail.pending_requests(0).id(), r.id());

    // Version 1 is still right, because asking changed nothing about the person. The refusal is 6:
    // one request to enable dana.fox is already waiting.
    QCOMPARE(admin
                 .call(admin.people, &v1::PeopleService::Stub::EnablePerson,
                       stateChange<v1::EnablePersonRequest>("dana.fox", 1))
                 .code(),
             6);
    // member is active, so there is nothing to enable, and the answer is 9.
    QCOMPARE(admin
                 .call(admin.people, &v1::PeopleService::Stub::EnablePerson,
                       stateChange<v1::EnablePersonRequest>("member", 1))
                 .code(),
             9);
}

// Offboarding ends in one call what the server controls: sessions, grants and waiting requests.
// Linked accounts come back as steps that remain to be done. The two people between them cover
// these outcomes.
void TestDevServerPeople::offboarding()
{
    DevServer server;
    IdentityClient admin(server), auditor(server);
    signInAs(server, admin, "admin");
    signInAs(server, auditor, "auditor");

    // Disabled, one linked account, a pending request to enable.
    const auto omar = admin.call(admin.people, &v1::PeopleService::Stub::OffboardPerson,
                                 stateChange<v1::OffboardPersonRequest>("omar.haddad", 1));
    QVERIFY2(omar.ok(), qPrintable(omar.text()));
    QCOMPARE(omar.message.person().state(), v1::PERSON_STATE_OFFBOARDED);
    // The one linked account becomes one step, with its store, the id used there and an
    // instruction written as a sentence.
    QCOMPARE(omar.message.remaining_steps_size(), 1);
    QCOMPARE(omar.message.remaining_steps(0).store(), v1::LINKED_STORE_CONSOLE);
    QCOMPARE(omar.message.remaining_steps(0).external_id(), std::string("ohaddad"));
    QVERIFY(QString::fromStdString(omar.message.remaining_steps(0).instruction()).endsWith('.'));
    QCOMPARE(omar.message.requests_cancelled_size(), 1);
    QCOMPARE(admin.getPerson("omar.haddad").message.pending_requests_size(), 0);

    // Active, signed in, holding a role, no linked accounts.
    const auto gone = admin.call(admin.people, &v1::PeopleService::Stub::OffboardPerson,
                                 stateChange<v1::OffboardPersonRequest>("auditor", 1));
    QVERIFY(gone.ok());
    // This is the session the auditor client opened at the start.
    QCOMPARE(gone.message.sessions_ended(), 1);
    QCOMPARE(gone.message.grants_ended_size(), 1);
    QCOMPARE(gone.message.grants_ended(0).role(), std::string("identity-auditor"));
    QCOMPARE(gone.message.grants_ended(0).ended_by(), std::string("admin"));
    QCOMPARE(gone.message.remaining_steps_size(), 0);
    QCOMPARE(auditor.whoAmI().code(), 16);
    QCOMPARE(admin.getPerson("auditor").message.grants_size(), 0);

    // Sent with the current version, so the 9 comes from the state: somebody offboarded can no
    // longer be edited.
    v1::UpdatePersonRequest edit;
    edit.set_username("auditor");
    edit.set_expected_version(gone.message.person().version());
    edit.set_display_name("Still Here");
    QCOMPARE(admin.call(admin.people, &v1::PeopleService::Stub::UpdatePerson, edit).code(), 9);
}

void TestDevServerPeople::resettingPassword()
{
    DevServer server;
    IdentityClient admin(server), member(server);
    signInAs(server, admin, "admin");
    // Opened so that there is a session for the reset to end.
    signInAs(server, member, "member");
    const auto reset = admin.call(admin.people, &v1::PeopleService::Stub::ResetPassword,
                                  stateChange<v1::ResetPasswordRequest>("member", 1));
    QVERIFY(reset.ok());
    QVERIFY(reset.message.person().must_change_password());
    QCOMPARE(member.whoAmI().code(), 16);

    const QString oneTime = QString::fromStdString(reset.message.initial_password());
    QCOMPARE(server.password("member"), oneTime);
    IdentityClient again(server);
    // A reset password doesn't touch the second factor. Unlike a newly created person, member
    // still needs a code, made here from the unchanged secret, and is not asked to enrol again.
    const auto login = again.login("member", oneTime, oathCode(totpSecretOf(server, "member")));
    QVERIFY(login.ok());
    QVERIFY(login.message.must_change_password());
    QVERIFY(!login.message.needs_enrolment());
    QVERIFY(again.whoAmI().message.restricted());
}

// The same call has two outcomes, depending on the person's roles: for member it acts at once, for
// a holder of a privileged role it opens a request and leaves the second factor as it is.
void TestDevServerPeople::resettingSecondFactor()
{
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "admin");

    const auto direct = admin.call(admin.people, &v1::PeopleService::Stub::ResetSecondFactor,
                                   stateChange<v1::ResetSecondFactorRequest>("member", 1));
    QVERIFY(direct.ok());
    QVERIFY(!direct.message.has_approval_request());
    QVERIFY(!direct.message.person().second_factor_enrolled());
    // The stored secret is gone as well, not just the mark on the record.
    QCOMPARE(totpSecretOf(server, "member"), QString());
    QCOMPARE(admin.getPerson("member").message.sessions_size(), 0);

    // mara.lind holds identity-admin, a privileged role.
    const auto asked = admin.call(admin.people, &v1::PeopleService::Stub::ResetSecondFactor,
                                  stateChange<v1::ResetSecondFactorRequest>("mara.lind", 1));
    QVERIFY(asked.ok());
    QVERIFY(asked.message.has_approval_request());
    QCOMPARE(asked.message.approval_request().kind(), v1::APPROVAL_KIND_RESET_SECOND_FACTOR);
    QVERIFY(admin.getPerson("mara.lind").message.person().second_factor_enrolled());
    // A waiting request doesn't count as a change, so the version stays where it was.
    QCOMPARE(admin.getPerson("mara.lind").message.person().version(), 1);
}

// SetLinkedAccounts replaces the whole list. Accounts that were there before keep the record of
// who added them and when, and new ones are stamped with the caller.
void TestDevServerPeople::linkedAccountsAreStamped()
{
    DevServer server;
    IdentityClient admin(server);
    signInAs(server, admin, "mara.lind");
    const auto before = admin.getPerson("anna.schmidt").message.person();
    QCOMPARE(before.linked_accounts_size(), 2);

    v1::SetLinkedAccountsRequest request;
    request.set_username("anna.schmidt");
    request.set_expected_version(before.version());
    *request.add_linked_accounts() = before.linked_accounts(1);
    // The stamps are cleared on purpose, so the server has to restore them from the account it
    // already knows instead of repeating what was sent.
    request.mutable_linked_accounts(0)->clear_added_by();
    request.mutable_linked_accounts(0)->clear_added_at();
    auto *added = request.add_linked_accounts();
    added->set_store(v1::LINKED_STORE_OTHER);
    added->set_external_id("anna@tickets");
    const auto reply = admin.call(admin.people, &v1::PeopleService::Stub::SetLinkedAccounts, request);
    QVERIFY2(reply.ok(), qPrintable(reply.text()));
    // One old account was kept, one left out and one added. Two shows that the list was replaced;
    // adding to it would have given three.
    QCOMPARE(reply.message.linked_accounts_size(), 2);
    QCOMPARE(reply.message.linked_accounts(0).added_by(), before.linked_accounts(1).added_by());
    QCOMPARE(reply.message.linked_accounts(0).added_at().seconds(),
             before.linked_accounts(1).added_at().seconds());
    QCOMPARE(reply.message.linked_accounts(1).added_by(), std::string("mara.lind"));
    QVERIFY(reply.message.linked_accounts(1).has_added_at());

    // An account without a store is refused with 3, although the version is right.
    v1::SetLinkedAccountsRequest bad;
    bad.set_username("anna.schmidt");
    bad.set_expected_version(reply.message.version());
    bad.add_linked_accounts()->set_external_id("no-store");
    QCOMPARE(admin.call(admin.people, &v1::PeopleService::Stub::SetLinkedAccounts, bad).code(), 3);

    v1::SetLinkedAccountsRequest none;
    none.set_username("anna.schmidt");
    // The same version as in the refused request still fits, so that attempt left the person
    // unchanged. An empty list is valid and removes the accounts.
    none.set_expected_version(reply.message.version());
    const auto cleared = admin.call(admin.people, &v1::PeopleService::Stub::SetLinkedAccounts, none);
    QVERIFY(cleared.ok());
    QCOMPARE(cleared.message.linked_accounts_size(), 0);
}

// Changes made with the command-line tool have to reach the running server and leave the same
// traces as calls do. The counters are read before and after, and the difference is checked.
void TestDevServerPeople::adminToolRecordsChanges()
{
    DevServer server;
    // Finds a line such as "last event: 41" and returns the number after the key. The key has 10
    // characters, and 2 more are skipped for the colon and the blank. Without such a line the
    // result is -1.
    auto statusLine = [&](const QString &key) {
        for (const QString &line : server.admin({"status"}).split('\n'))
            if (line.startsWith(key + ": "))
                return line.mid(key.size() + 2).toLongLong();
        return -1LL;
    };
    const auto events = statusLine("last event");
    const auto audit = statusLine("last audit entry");

    QVERIFY(!server.admin({"set-password", "theo.vance", "Lantern-over-water"}).isEmpty());
    QCOMPARE(server.password("theo.vance"), QString("Lantern-over-water"));
    IdentityClient theo(server);
    QVERIFY(
        theo.login("theo.vance", "Lantern-over-water", oathCode(totpSecretOf(server, "theo.vance"))).ok());
    // The sign-in just above adds an audit entry but no event, so the events go up by one.
    QCOMPARE(statusLine("last event"), events + 1);
    QCOMPARE(statusLine("last audit entry"), audit + 2); // the change and the sign-in

    // Started directly instead of through server.admin(), because the exit code and the error
    // output are needed here.
    QProcess tool;
    tool.start(quorvel::test::devAdminPath(),
               {"--admin-dir", server.adminDir() + "/admin", "totp", "nobody"});
    QVERIFY(tool.waitForFinished(10000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(tool.readAllStandardError().contains("no person"));
}

// Runs the slots with a core application and without a display. The class is declared in a source
// file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestDevServerPeople)
#include "test_devserver_people.moc"
