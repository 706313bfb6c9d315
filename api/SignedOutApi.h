/*
 * Declares an AccessApi that needs no connection, so code holding an AccessApi pointer can call it
 * the same way with or without a session. The refusal chosen at construction is the only state
 * this class adds; the operations other than close() differ just in the result type through which
 * they report it. makeServerApi() builds one with code 14 when the network library does not load,
 * and the default constructor supplies the sign-in refusal.
 */
#pragma once

#include "api/AccessApi.h"
#include "api/ApiError.h"

namespace quorvel::api {

// Stands in while nobody is signed in: every operation fails with 16
// "Sign in first." without touching the network. Also stands in where the server
// cannot be reached at all, failing with that refusal instead.
class SignedOutApi final : public AccessApi {
public:
    // Delegates to the constructor below with code 16, so both ways of building end with a refusal
    // to give.
    SignedOutApi();
    // Explicit, so an ApiError never turns into an API by implicit conversion.
    explicit SignedOutApi(ApiError refusal);

    using AccessApi::beginEnrolment;
    using AccessApi::listSessions;

    // No session, so no token: setting one changes nothing.
    void setToken(QString) override {}
    // Empty even after setToken(), which matches what GrpcAccessApi reports while it has no token.
    QString token() const override { return {}; }

    // Signing in is refused as well: this object never becomes a live session, which takes another
    // AccessApi such as a GrpcAccessApi.
    QCoro::Task<v1::LoginResponse> login(QString username, QString password, QString code) override;
    QCoro::Task<> logout() override;
    QCoro::Task<v1::WhoAmIResponse> whoAmI() override;
    QCoro::Task<v1::ChangePasswordResponse> changePassword(QString oldPassword, QString newPassword) override;
    QCoro::Task<v1::BeginEnrolmentResponse> beginEnrolment(QString currentTotp) override;
    QCoro::Task<v1::CompleteEnrolmentResponse> completeEnrolment(QString code) override;
    QCoro::Task<v1::ListPeopleResponse> listPeople(ListPeopleOptions options) override;
    QCoro::Task<v1::GetPersonResponse> getPerson(QString username) override;
    QCoro::Task<v1::CreatePersonResponse> createPerson(v1::CreatePersonRequest request) override;
    QCoro::Task<v1::Person> updatePerson(QString username, qint64 expectedVersion,
                                         UpdatePersonOptions options) override;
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
    QCoro::Task<int> endAllSessions(QString username, EndAllSessionsOptions options) override;
    QCoro::Task<v1::ListAppsResponse> listApps() override;
    QCoro::Task<AccessMatrix> getAccessMatrix(AccessMatrixOptions options) override;
    QCoro::Task<v1::GrantResponse> grantRole(QString username, v1::GrantSpec grant) override;
    QCoro::Task<v1::Grant> revokeGrant(QString grantId, QString reason) override;
    QCoro::Task<v1::GrantResponse> setGrantExpiry(QString grantId, std::optional<QDateTime> expiry,
                                                  QString reason) override;
    QCoro::Task<v1::ListApprovalRequestsResponse> listApprovals(ListApprovalsOptions options) override;
    QCoro::Task<v1::ApprovalRequest> approve(QString requestId, QString note) override;
    QCoro::Task<v1::ApprovalRequest> reject(QString requestId, QString reason) override;
    QCoro::Task<v1::ApprovalRequest> cancel(QString requestId, QString note) override;
    QCoro::Task<v1::ListAuditResponse> listAudit(v1::ListAuditRequest request) override;
    // Returns a generator, so the refusal comes when it is iterated, not when it is made.
    QCoro::AsyncGenerator<v1::ExportAuditResponse> exportAudit(v1::ExportAuditRequest request) override;
    QCoro::Task<v1::SystemStatus> getSystemStatus() override;
    QCoro::Task<v1::SystemStatus> freeze(QString reason) override;
    QCoro::AsyncGenerator<v1::IdentityEvent> watch(qint64 afterSeq) override;
    // The one awaitable operation that succeeds; it leaves no closed state behind, and calls made
    // after it are refused as before.
    QCoro::Task<> close() override;

private:
    // Set by the constructor and copied into each refused task or stream, so an answer can outlive
    // this object.
    ApiError m_refusal;
};

} // namespace quorvel::api
