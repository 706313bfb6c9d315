/*
 * Stands in for the real API in tests: a test fills `answers` and the two stream scripts, lets the
 * code under test make its calls, then reads back what was asked. Operations draw on their own
 * scripts but share one call log, one token and one expiry callback; calls(), count() and closed()
 * are all views of that log. Script an answer before the call that needs it, because a call that
 * finds its queue empty takes the standing answer and doesn't wait for one. FakeApiFactory
 * supplies these fakes to code that creates its own API.
 */
#pragma once

#include "api/AccessApi.h"
#include "tests/support/FakeAnswers.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel::test {

namespace v1 = veltrin::identity::v1;

// One call the code under test made: the operation, its arguments as text, and
// the request message for operations that take one.
struct FakeCall {
    QString op;
    QMap<QString, QString> args;
    QByteArray message;

    // A name that was not recorded gives an empty string, just like an argument recorded as empty;
    // check `args` itself to tell them apart.
    QString arg(const QString &name) const { return args.value(name); }
    template <typename M> M request() const
    {
        // The bytes don't name their message type, so M has to be the type the operation was
        // called with. Each use parses a new object, so changing the result leaves the log alone.
        M parsed;
        parsed.ParseFromArray(message.constData(), int(message.size()));
        return parsed;
    }
};

// A scripted AccessApi. Each operation answers from its Script in `answers`
// (an empty reply when nothing is scripted), always on a later turn of the
// event loop; streams come from `watchStreams` and `exportStreams`. Like the
// real API, a call other than login failing with 16 while a token is set runs
// the expiry callback before the failure reaches the caller.
class FakeAccessApi final : public api::AccessApi {
public:
    explicit FakeAccessApi(std::function<void()> onExpired = {});

    // Replaces the callback given at construction. A fake from FakeApiFactory::prepare() exists
    // before any callback is known, so it can receive one here.
    void setOnExpired(std::function<void()> onExpired) { m_onExpired = std::move(onExpired); }

    // Each script is a queue consumed one answer per call, with queued answers going before the
    // standing one. For example, after login.fail(e) and login.reply(r), the first login fails
    // with e, the second gets r and the third gets an empty LoginResponse.
    struct Answers {
        Script<v1::LoginResponse> login;
        // Done fills in for void here, because a Deferred keeps its value in an optional, which
        // can't hold void.
        Script<Done> logout;
        Script<v1::WhoAmIResponse> whoAmI;
        Script<v1::ChangePasswordResponse> changePassword;
        Script<v1::BeginEnrolmentResponse> beginEnrolment;
        Script<v1::CompleteEnrolmentResponse> completeEnrolment;
        Script<v1::ListPeopleResponse> listPeople;
        Script<v1::GetPersonResponse> getPerson;
        Script<v1::CreatePersonResponse> createPerson;
        Script<v1::Person> updatePerson;
        Script<v1::Person> disablePerson;
        Script<v1::ApprovalRequest> enablePerson;
        Script<v1::OffboardPersonResponse> offboardPerson;
        Script<v1::ResetPasswordResponse> resetPassword;
        Script<v1::ResetSecondFactorResponse> resetSecondFactor;
        Script<v1::Person> unlockSignIn;
        Script<v1::Person> setLinkedAccounts;
        Script<QList<v1::Session>> listSessions;
        Script<Done> endSession;
        Script<int> endAllSessions;
        Script<v1::ListAppsResponse> listApps;
        // Scripted as the response message, although getAccessMatrix() returns an
        // api::AccessMatrix.
        Script<v1::GetAccessMatrixResponse> getAccessMatrix;
        Script<v1::GrantResponse> grantRole;
        Script<v1::Grant> revokeGrant;
        Script<v1::GrantResponse> setGrantExpiry;
        Script<v1::ListApprovalRequestsResponse> listApprovals;
        // What a read with awaitingMe set is answered; nothing unless set.
        Script<v1::ListApprovalRequestsResponse> listAwaitingMe;
        Script<v1::ApprovalRequest> approve;
        Script<v1::ApprovalRequest> reject;
        Script<v1::ApprovalRequest> cancel;
        Script<v1::ListAuditResponse> listAudit;
        Script<v1::SystemStatus> getSystemStatus;
        Script<v1::SystemStatus> freeze;
        Script<Done> close;
    } answers;
    // With no stream prepared, a reader gets one that stays open and silent until the test pushes,
    // finishes or fails it through last().
    StreamScript<v1::IdentityEvent> watchStreams;
    StreamScript<v1::ExportAuditResponse> exportStreams;

    // Every call so far, in order; with an operation name, only its calls.
    QList<FakeCall> calls(const QString &op = QString()) const;
    int count(const QString &op) const { return int(calls(op).size()); }
    // Also turns closed() back to false, since that is worked out from the log. The expiry count
    // is kept, so compare it before and after a step instead of expecting zero.
    void clearCalls() { m_calls.clear(); }
    bool closed() const { return count(QStringLiteral("close")) > 0; }
    int expiryCallbacks() const { return m_expiryCallbacks; }

    using AccessApi::beginEnrolment;
    using AccessApi::listSessions;

    // Changes only the stored token and leaves no entry in the call log.
    void setToken(QString token) override { m_token = std::move(token); }
    QString token() const override { return m_token; }

    QCoro::Task<v1::LoginResponse> login(QString username, QString password, QString code) override;
    QCoro::Task<> logout() override;
    QCoro::Task<v1::WhoAmIResponse> whoAmI() override;
    QCoro::Task<v1::ChangePasswordResponse> changePassword(QString oldPassword, QString newPassword) override;
    // An override hides other base overloads of its name, so the matching using declaration above
    // must stay for them to be callable on a FakeAccessApi.
    QCoro::Task<v1::BeginEnrolmentResponse> beginEnrolment(QString currentTotp) override;
    QCoro::Task<v1::CompleteEnrolmentResponse> completeEnrolment(QString code) override;
    QCoro::Task<v1::ListPeopleResponse> listPeople(api::ListPeopleOptions options) override;
    QCoro::Task<v1::GetPersonResponse> getPerson(QString username) override;
    QCoro::Task<v1::CreatePersonResponse> createPerson(v1::CreatePersonRequest request) override;
    QCoro::Task<v1::Person> updatePerson(QString username, qint64 expectedVersion,
                                         api::UpdatePersonOptions options) override;
    QCoro::Task<v1::Person> disablePerson(QString username, qint64 expectedVersion, QString reason) override;
    QCoro::Task<v1::ApprovalRequest> enablePerson(QString username, qint64 expectedVersion,
                                                  QString reason) override;
    QCoro::Task<v1::OffboardPersonResponse> offboardPerson(QString username, qint64 expectedVersion,
                                                           QString reason) override;
    QCoro::Task<v1::ResetPasswordResponse> resetPassword(QString username, qint64 expectedVersion,
                                                         QString reason) override;
    QCoro::Task<v1::ResetSecondFactorResponse> resetSecondFactor(QString username, qint64 expectedVersion,
                                                                 QString reason) override;
    QCoro::Task<v1::Person> unlockSignIn(QString username, QString reason) override;
    QCoro::Task<v1::Person> setLinkedAccounts(QString username, qint64 expectedVersion,
                                              QList<v1::LinkedAccount> linkedAccounts) override;
    QCoro::Task<QList<v1::Session>> listSessions(QString username) override;
    QCoro::Task<> endSession(QString sessionId, QString reason) override;
    QCoro::Task<int> endAllSessions(QString username, api::EndAllSessionsOptions options) override;
    QCoro::Task<v1::ListAppsResponse> listApps() override;
    QCoro::Task<api::AccessMatrix> getAccessMatrix(api::AccessMatrixOptions options) override;
    QCoro::Task<v1::GrantResponse> grantRole(QString username, v1::GrantSpec grant) override;
    QCoro::Task<v1::Grant> revokeGrant(QString grantId, QString reason) override;
    QCoro::Task<v1::GrantResponse> setGrantExpiry(QString grantId, std::optional<QDateTime> expiry,
                                                  QString reason) override;
    QCoro::Task<v1::ListApprovalRequestsResponse> listApprovals(api::ListApprovalsOptions options) override;
    QCoro::Task<v1::ApprovalRequest> approve(QString requestId, QString note) override;
    QCoro::Task<v1::ApprovalRequest> reject(QString requestId, QString reason) override;
    QCoro::Task<v1::ApprovalRequest> cancel(QString requestId, QString note) override;
    QCoro::Task<v1::ListAuditResponse> listAudit(v1::ListAuditRequest request) override;
    QCoro::AsyncGenerator<v1::ExportAuditResponse> exportAudit(v1::ExportAuditRequest request) override;
    QCoro::Task<v1::SystemStatus> getSystemStatus() override;
    QCoro::Task<v1::SystemStatus> freeze(QString reason) override;
    QCoro::AsyncGenerator<v1::IdentityEvent> watch(qint64 afterSeq) override;
    QCoro::Task<> close() override;

private:
    // The op text is the key that calls() and count() search by, so it must match what tests ask
    // for; closed() relies on "close". Pass `message` as serialized bytes, or request() can't
    // rebuild it.
    void record(QString op, QMap<QString, QString> args = {}, QByteArray message = {});
    // A coroutine keeps a reference parameter as a reference, so the script must outlive its use;
    // members of `answers` last as long as the fake. isLogin exempts a login from the expiry
    // handling, as a 16 there is no sign of an expired token.
    template <typename T> QCoro::Task<T> answer(Script<T> &script, bool isLogin = false);
    // Separate from answer() because callers expect a Task<> with no value, where answer() would
    // give a Task<Done>.
    QCoro::Task<> done(Script<Done> &script);
    void failed(const api::ApiError &error, bool isLogin);

    // Empty by default, and calling an empty std::function throws, so it needs a check before each
    // call.
    std::function<void()> m_onExpired;
    QString m_token;
    QList<FakeCall> m_calls;
    int m_expiryCallbacks = 0;
};

// Makes FakeAccessApis for the session controller: the ones the test prepared,
// in order, then fresh ones. Keeps every API it made.
class FakeApiFactory {
public:
    // The pointer is shared with the caller, so a test can script the fake before the controller
    // asks for it. With two prepared, the controller's first two requests get those and the third
    // gets a fresh one.
    std::shared_ptr<FakeAccessApi> prepare();
    std::function<std::shared_ptr<api::AccessApi>(std::function<void()>)> factory();
    const QList<std::shared_ptr<FakeAccessApi>> &made() const { return m_made; }

private:
    QList<std::shared_ptr<FakeAccessApi>> m_prepared;
    // Shared ownership keeps an API readable by the test after the controller has dropped it.
    QList<std::shared_ptr<FakeAccessApi>> m_made;
};

} // namespace quorvel::test
