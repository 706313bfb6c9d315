/*
 * Answers operations with one stored refusal, delivered through the returned task or stream rather
 * than thrown at the call. Apart from close(), the methods are plain functions: they ignore their
 * arguments and pass a copy of the refusal to a helper coroutine, which throws it inside its own
 * frame, so the caller meets it when awaiting or iterating. No method changes the object, so calls
 * can come in any order and number.
 */
#include "api/SignedOutApi.h"

#include "api/ApiError.h"

namespace quorvel::api {

SignedOutApi::SignedOutApi() : SignedOutApi(ApiError(16, QStringLiteral("Sign in first.")))
{
}

SignedOutApi::SignedOutApi(ApiError refusal) : m_refusal(std::move(refusal))
{
}

namespace {

// The refusal is taken by value, so it lives in the coroutine's frame and the task stays valid
// after the SignedOutApi that made it is gone.
template <typename T> QCoro::Task<T> refuse(ApiError refusal)
{
    throw refusal;
    // Never reached, but a co_return is what makes this function a coroutine; without one the
    // throw would leave at the call instead of being kept in the task.
    co_return T{};
}

// Tasks without a result need their own version, since their promise takes a co_return without a
// value.
template <> QCoro::Task<> refuse<void>(ApiError refusal)
{
    throw refusal;
    co_return;
}

// A generator runs only when its consumer asks for an item, so the refusal surfaces at the first
// step of the iteration, before any item.
template <typename T> QCoro::AsyncGenerator<T> refuseStream(ApiError refusal)
{
    throw refusal;
    co_return;
}

} // namespace

QCoro::Task<v1::LoginResponse> SignedOutApi::login(QString, QString, QString)
{
    // No co_await here: the helper's task is returned as it is, and its failure reaches the caller
    // unchanged.
    return refuse<v1::LoginResponse>(m_refusal);
}

QCoro::Task<> SignedOutApi::logout()
{
    return refuse<void>(m_refusal);
}

QCoro::Task<v1::WhoAmIResponse> SignedOutApi::whoAmI()
{
    return refuse<v1::WhoAmIResponse>(m_refusal);
}

QCoro::Task<v1::ChangePasswordResponse> SignedOutApi::changePassword(QString, QString)
{
    return refuse<v1::ChangePasswordResponse>(m_refusal);
}

QCoro::Task<v1::BeginEnrolmentResponse> SignedOutApi::beginEnrolment(QString)
{
    return refuse<v1::BeginEnrolmentResponse>(m_refusal);
}

QCoro::Task<v1::CompleteEnrolmentResponse> SignedOutApi::completeEnrolment(QString)
{
    return refuse<v1::CompleteEnrolmentResponse>(m_refusal);
}

QCoro::Task<v1::ListPeopleResponse> SignedOutApi::listPeople(ListPeopleOptions)
{
    return refuse<v1::ListPeopleResponse>(m_refusal);
}

QCoro::Task<v1::GetPersonResponse> SignedOutApi::getPerson(QString)
{
    return refuse<v1::GetPersonResponse>(m_refusal);
}

QCoro::Task<v1::CreatePersonResponse> SignedOutApi::createPerson(v1::CreatePersonRequest)
{
    return refuse<v1::CreatePersonResponse>(m_refusal);
}

QCoro::Task<v1::Person> SignedOutApi::updatePerson(QString, qint64, UpdatePersonOptions)
{
    // The expected version is not looked at, so a stale one gets the same refusal as a current
    // one.
    return refuse<v1::Person>(m_refusal);
}

QCoro::Task<v1::Person> SignedOutApi::disablePerson(QString, qint64, QString)
{
    return refuse<v1::Person>(m_refusal);
}

QCoro::Task<v1::ApprovalRequest> SignedOutApi::enablePerson(QString, qint64, QString)
{
    return refuse<v1::ApprovalRequest>(m_refusal);
}

QCoro::Task<v1::OffboardPersonResponse> SignedOutApi::offboardPerson(QString, qint64, QString)
{
    return refuse<v1::OffboardPersonResponse>(m_refusal);
}

QCoro::Task<v1::ResetPasswordResponse> SignedOutApi::resetPassword(QString, qint64, QString)
{
    return refuse<v1::ResetPasswordResponse>(m_refusal);
}

QCoro::Task<v1::ResetSecondFactorResponse> SignedOutApi::resetSecondFactor(QString, qint64, QString)
{
    return refuse<v1::ResetSecondFactorResponse>(m_refusal);
}

QCoro::Task<v1::Person> SignedOutApi::unlockSignIn(QString, QString)
{
    return refuse<v1::Person>(m_refusal);
}

QCoro::Task<v1::Person> SignedOutApi::setLinkedAccounts(QString, qint64, QList<v1::LinkedAccount>)
{
    return refuse<v1::Person>(m_refusal);
}

QCoro::Task<QList<v1::Session>> SignedOutApi::listSessions(QString)
{
    // The caller gets the exception, not an empty list that would read as a person without
    // sessions.
    return refuse<QList<v1::Session>>(m_refusal);
}

QCoro::Task<> SignedOutApi::endSession(QString, QString)
{
    return refuse<void>(m_refusal);
}

QCoro::Task<int> SignedOutApi::endAllSessions(QString, EndAllSessionsOptions)
{
    // Likewise a failure, not a count of 0.
    return refuse<int>(m_refusal);
}

QCoro::Task<v1::ListAppsResponse> SignedOutApi::listApps()
{
    return refuse<v1::ListAppsResponse>(m_refusal);
}

QCoro::Task<AccessMatrix> SignedOutApi::getAccessMatrix(AccessMatrixOptions)
{
    return refuse<AccessMatrix>(m_refusal);
}

QCoro::Task<v1::GrantResponse> SignedOutApi::grantRole(QString, v1::GrantSpec)
{
    return refuse<v1::GrantResponse>(m_refusal);
}

QCoro::Task<v1::Grant> SignedOutApi::revokeGrant(QString, QString)
{
    return refuse<v1::Grant>(m_refusal);
}

QCoro::Task<v1::GrantResponse> SignedOutApi::setGrantExpiry(QString, std::optional<QDateTime>, QString)
{
    return refuse<v1::GrantResponse>(m_refusal);
}

QCoro::Task<v1::ListApprovalRequestsResponse> SignedOutApi::listApprovals(ListApprovalsOptions)
{
    return refuse<v1::ListApprovalRequestsResponse>(m_refusal);
}

QCoro::Task<v1::ApprovalRequest> SignedOutApi::approve(QString, QString)
{
    return refuse<v1::ApprovalRequest>(m_refusal);
}

QCoro::Task<v1::ApprovalRequest> SignedOutApi::reject(QString, QString)
{
    return refuse<v1::ApprovalRequest>(m_refusal);
}

QCoro::Task<v1::ApprovalRequest> SignedOutApi::cancel(QString, QString)
{
    return refuse<v1::ApprovalRequest>(m_refusal);
}

QCoro::Task<v1::ListAuditResponse> SignedOutApi::listAudit(v1::ListAuditRequest)
{
    return refuse<v1::ListAuditResponse>(m_refusal);
}

QCoro::AsyncGenerator<v1::ExportAuditResponse> SignedOutApi::exportAudit(v1::ExportAuditRequest)
{
    // Fails before the first chunk, so a refused export cannot pass for an empty one.
    return refuseStream<v1::ExportAuditResponse>(m_refusal);
}

QCoro::Task<v1::SystemStatus> SignedOutApi::getSystemStatus()
{
    return refuse<v1::SystemStatus>(m_refusal);
}

QCoro::Task<v1::SystemStatus> SignedOutApi::freeze(QString)
{
    return refuse<v1::SystemStatus>(m_refusal);
}

QCoro::AsyncGenerator<v1::IdentityEvent> SignedOutApi::watch(qint64)
{
    return refuseStream<v1::IdentityEvent>(m_refusal);
}

// Nothing was opened, so there is nothing to shut down.
QCoro::Task<> SignedOutApi::close()
{
    // This co_return alone makes close() a coroutine, and its task completes without an error,
    // whichever refusal is held.
    co_return;
}

} // namespace quorvel::api
