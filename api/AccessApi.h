#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <QDateTime>
#include <optional>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "veltrin/identity/v1/identity.pb.h"

namespace quorvel::api {

namespace v1 = veltrin::identity::v1;

// Named parameters of the operations that have them; designated initialisers
// keep call sites readable: api.listPeople({.query = text}). Every member has
// an initialiser, or such call sites warn about the ones they leave out.
struct ListPeopleOptions {
    QString query{};
    QList<v1::PersonState> states{};
    int pageSize = 200;
    QString pageToken{};
};

struct UpdatePersonOptions {
    QString displayName{};
    QString note{};
};

struct EndAllSessionsOptions {
    bool keepCurrent = false;
    QString reason{};
};

struct AccessMatrixOptions {
    QString appId{};
    bool includeInactive = false;
};

// One answer of the access matrix. It can hold a row for each of thousands of
// people, so rows are shared, not copied, and successive answers may share
// the rows that did not change.
struct AccessMatrix {
    QList<std::shared_ptr<const v1::AccessMatrixRow>> rows;
    QList<v1::App> apps;
};

struct ListApprovalsOptions {
    QList<v1::ApprovalState> states{};
    bool awaitingMe = false;
    QString pageToken{};
};

// The one way every part of the console reaches the identity server. Every
// failure is an ApiError. The two streams start their call when first
// awaited; destroying a stream cancels its call.
class AccessApi {
public:
    virtual ~AccessApi() = default;

    // The session's bearer token, read as each call starts; empty until the
    // session controller sets it after Login or from the saved session.
    virtual void setToken(QString token) = 0;
    virtual QString token() const = 0;

    virtual QCoro::Task<v1::LoginResponse> login(QString username, QString password, QString code) = 0;
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<v1::WhoAmIResponse> whoAmI() = 0;
    virtual QCoro::Task<v1::ChangePasswordResponse> changePassword(QString oldPassword,
                                                                   QString newPassword) = 0;
    virtual QCoro::Task<v1::BeginEnrolmentResponse> beginEnrolment(QString currentTotp) = 0;
    QCoro::Task<v1::BeginEnrolmentResponse> beginEnrolment() { return beginEnrolment(QString()); }
    virtual QCoro::Task<v1::CompleteEnrolmentResponse> completeEnrolment(QString code) = 0;

    virtual QCoro::Task<v1::ListPeopleResponse> listPeople(ListPeopleOptions options) = 0;
    virtual QCoro::Task<v1::GetPersonResponse> getPerson(QString username) = 0;
    virtual QCoro::Task<v1::CreatePersonResponse> createPerson(v1::CreatePersonRequest request) = 0;
    virtual QCoro::Task<v1::Person> updatePerson(QString username, qint64 expectedVersion,
                                                 UpdatePersonOptions options) = 0;
    virtual QCoro::Task<v1::Person> disablePerson(QString username, qint64 expectedVersion,
                                                  QString reason) = 0;
    virtual QCoro::Task<v1::ApprovalRequest> enablePerson(QString username, qint64 expectedVersion,
                                                          QString reason) = 0;
    virtual QCoro::Task<v1::OffboardPersonResponse> offboardPerson(QString username, qint64 expectedVersion,
                                                                   QString reason) = 0;
    virtual QCoro::Task<v1::ResetPasswordResponse> resetPassword(QString username, qint64 expectedVersion,
                                                                 QString reason) = 0;
    virtual QCoro::Task<v1::ResetSecondFactorResponse>
    resetSecondFactor(QString username, qint64 expectedVersion, QString reason) = 0;
    virtual QCoro::Task<v1::Person> unlockSignIn(QString username, QString reason) = 0;
    virtual QCoro::Task<v1::Person> setLinkedAccounts(QString username, qint64 expectedVersion,
                                                      QList<v1::LinkedAccount> linkedAccounts) = 0;

    virtual QCoro::Task<QList<v1::Session>> listSessions(QString username) = 0;
    QCoro::Task<QList<v1::Session>> listSessions() { return listSessions(QString()); }
    virtual QCoro::Task<> endSession(QString sessionId, QString reason) = 0;
    virtual QCoro::Task<int> endAllSessions(QString username, EndAllSessionsOptions options) = 0;

    virtual QCoro::Task<v1::ListAppsResponse> listApps() = 0;
    virtual QCoro::Task<AccessMatrix> getAccessMatrix(AccessMatrixOptions options) = 0;
    virtual QCoro::Task<v1::GrantResponse> grantRole(QString username, v1::GrantSpec grant) = 0;
    virtual QCoro::Task<v1::Grant> revokeGrant(QString grantId, QString reason) = 0;
    // No expiry removes the grant's end.
    virtual QCoro::Task<v1::GrantResponse> setGrantExpiry(QString grantId, std::optional<QDateTime> expiry,
                                                          QString reason) = 0;

    virtual QCoro::Task<v1::ListApprovalRequestsResponse> listApprovals(ListApprovalsOptions options) = 0;
    virtual QCoro::Task<v1::ApprovalRequest> approve(QString requestId, QString note) = 0;
    virtual QCoro::Task<v1::ApprovalRequest> reject(QString requestId, QString reason) = 0;
    virtual QCoro::Task<v1::ApprovalRequest> cancel(QString requestId, QString note) = 0;

    virtual QCoro::Task<v1::ListAuditResponse> listAudit(v1::ListAuditRequest request) = 0;
    virtual QCoro::AsyncGenerator<v1::ExportAuditResponse> exportAudit(v1::ExportAuditRequest request) = 0;

    virtual QCoro::Task<v1::SystemStatus> getSystemStatus() = 0;
    virtual QCoro::Task<v1::SystemStatus> freeze(QString reason) = 0;

    virtual QCoro::AsyncGenerator<v1::IdentityEvent> watch(qint64 afterSeq) = 0;

    // Completes when the channel has shut down; the API is not used afterwards.
    virtual QCoro::Task<> close() = 0;
};

} // namespace quorvel::api
