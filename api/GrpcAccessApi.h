#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "api/AccessApi.h"
#include "api/UpdateChannel.h"

namespace quorvel::api {

// AccessApi over the TLS channel to the identity server; one per session.
//
// Calls start on the UI thread; their completions are handed back to it, so
// every coroutine resumes there. Any number of calls may run at once. A call
// whose awaiting coroutine or stream is gone when it completes is dropped.
// The API may be destroyed while calls run: they finish on their own and no
// longer run onExpired.
class GrpcAccessApi final : public AccessApi {
public:
    // Throws ApiError when `caCertificates` holds no PEM certificate.
    GrpcAccessApi(const QByteArray &caCertificates, std::function<void()> onExpired,
                  ChannelTarget target = ChannelTarget::fromBuildSettings());
    GrpcAccessApi(std::unique_ptr<UpdateChannel> channel, std::function<void()> onExpired);
    ~GrpcAccessApi() override;

    GrpcAccessApi(const GrpcAccessApi &) = delete;
    GrpcAccessApi &operator=(const GrpcAccessApi &) = delete;

    // The session's bearer token, sent with every call that starts after it is set.
    void setToken(QString token) override;
    // Empty while no token is set.
    QString token() const override;

    using AccessApi::beginEnrolment;
    using AccessApi::listSessions;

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
    QCoro::AsyncGenerator<v1::ExportAuditResponse> exportAudit(v1::ExportAuditRequest request) override;
    QCoro::Task<v1::SystemStatus> getSystemStatus() override;
    QCoro::Task<v1::SystemStatus> freeze(QString reason) override;
    QCoro::AsyncGenerator<v1::IdentityEvent> watch(qint64 afterSeq) override;

    // No new call starts; open streams are cancelled, running unary calls may
    // finish. Completes when every call has ended and the channel is gone.
    QCoro::Task<> close() override;

    // Shared with the running calls, which may outlive this object.
    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace quorvel::api
