/*
 * Turns each operation of the API into one gRPC call and hands back its outcome as a coroutine
 * result or an ApiError. An operation fills in a request and passes it to unaryCall or streamCall,
 * which have the shared Core ready the context, start the call, wait for it and turn a bad status
 * into an exception. The Core carries the token, the stubs and the count of running calls, and
 * each call's coroutine holds it, so a call can outlive the API object. Once close() has begun,
 * new calls are refused, and the channel is let go after the running ones have ended.
 */
#include "api/GrpcAccessApi.h"

#include <chrono>

#include "api/AccessMatrixReader.h"
#include "api/ApiError.h"
#include "api/CallTracker.h"
#include "api/StreamCall.h"
#include "api/Time.h"
#include "api/UiHandOff.h"
#include "api/UnaryCall.h"
#include "util/AppIdentity.h"
#include "veltrin/identity/v1/identity.grpc.pb.h"

#include <grpcpp/generic/generic_stub.h>

namespace quorvel::api {

namespace {

using std::chrono::seconds;

constexpr std::optional<seconds> unaryTimeout = seconds(20);
// Counted from the start of the call, not from its last message: an export has 300 seconds for the
// whole stream, including the time its consumer spends between two chunks.
constexpr std::optional<seconds> exportTimeout = seconds(300);
// Without a deadline a watch can stay open indefinitely, which is why close() has to cancel the
// streams before it waits for the calls to end.
constexpr std::optional<seconds> watchTimeout = std::nullopt;

// The service stubs on one channel. They are remade only when new calls move
// to a fresh channel (see UpdateChannel).
struct Stubs {
    explicit Stubs(const std::shared_ptr<grpc::Channel> &channel)
        : auth(v1::AuthService::NewStub(channel)), people(v1::PeopleService::NewStub(channel)),
          grants(v1::GrantService::NewStub(channel)), sessions(v1::SessionService::NewStub(channel)),
          approvals(v1::ApprovalService::NewStub(channel)), audit(v1::AuditService::NewStub(channel)),
          system(v1::SystemService::NewStub(channel)), watch(v1::WatchService::NewStub(channel)),
          bytesOfMatrix(channel)
    {
    }

    // Each stub holds a reference to the channel, and so does the generic one below. The channel
    // therefore cannot go away before this whole set is dropped.
    std::unique_ptr<v1::AuthService::Stub> auth;
    std::unique_ptr<v1::PeopleService::Stub> people;
    std::unique_ptr<v1::GrantService::Stub> grants;
    std::unique_ptr<v1::SessionService::Stub> sessions;
    std::unique_ptr<v1::ApprovalService::Stub> approvals;
    std::unique_ptr<v1::AuditService::Stub> audit;
    std::unique_ptr<v1::SystemService::Stub> system;
    std::unique_ptr<v1::WatchService::Stub> watch;
    // The access matrix's answer as bytes, to be read aside.
    grpc::TemplatedGenericStub<v1::GetAccessMatrixRequest, grpc::ByteBuffer> bytesOfMatrix;
};

// Starts one procedure on the stubs: Rpc(stubs, context, request, response-or-reactor...).
#define QUORVEL_RPC(stub, method)                                                                            \
    [](Stubs &stubs, auto &&...args) { stubs.stub->async()->method(std::forward<decltype(args)>(args)...); }

ApiError errorOf(const grpc::Status &status)
{
    return ApiError::fromStatus(int(status.error_code()), QString::fromStdString(status.error_message()));
}

// 14 is UNAVAILABLE, the code gRPC gives for a server it cannot reach. Used when startCall refuses
// a call, so nothing has been sent.
ApiError closedError()
{
    return ApiError::fromStatus(14, QStringLiteral("the connection was closed"));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// What the API and its calls share; it lives until the last of them lets go. It has no lock:
// matrixReader guards itself, and the rest belongs to the UI thread.
struct GrpcAccessApi::Core {
    std::unique_ptr<UpdateChannel> channel;
    std::function<void()> onExpired;
    // Unset until the first setToken(); until then calls go out without an authorization header.
    std::optional<QString> token;
    // Cleared by the API's destructor. Calls that end later must not run onExpired, as what it
    // refers to may be gone by then.
    bool apiAlive = true;
    bool closed = false;
    std::shared_ptr<CallTracker> tracker = std::make_shared<CallTracker>();
    // One reader for all matrix calls, so that an answer can share rows with the one read before
    // it, whatever options either was asked with.
    std::shared_ptr<AccessMatrixReader> matrixReader = std::make_shared<AccessMatrixReader>();
    // The channel that `stubs` was made on. startCall compares it with the channel for new calls,
    // and streamCall starts its streams on it directly.
    std::shared_ptr<grpc::Channel> stubsChannel;
    std::unique_ptr<Stubs> stubs;

    // Readies `context` for a call that starts now; none once closed.
    Stubs *startCall(grpc::ClientContext &context, std::optional<seconds> timeout,
                     CallTracker::Ticket &ticket)
    {
        // Asked for again at each call, since the channel may have been replaced. The context,
        // ticket and stubs are untouched until this has succeeded, so a refused call is not
        // counted as running.
        const auto current = closed ? nullptr : channel->forNewCall();
        if (!current)
            return nullptr;
        if (current != stubsChannel) {
            stubs = std::make_unique<Stubs>(current);
            stubsChannel = current;
        }
        context.AddMetadata("user-agent", utf8(AppIdentity::current().userAgent()));
        if (token)
            context.AddMetadata("authorization", "Bearer " + utf8(*token));
        // The deadline is a fixed point in time: with 20 seconds, a call started at 10:00:00 fails
        // with DEADLINE_EXCEEDED at 10:00:20 if it has not ended.
        if (timeout)
            context.set_deadline(std::chrono::system_clock::now() + *timeout);
        // Taken last, when nothing can refuse the call any more. It moves into the call's state,
        // and close() waits until that state is destroyed.
        ticket = tracker->started();
        return stubs.get();
    }

    // A failed call of this session; status 16 with a token means it has ended.
    void failed(const ApiError &error, bool hadToken, bool isLogin) const
    {
        // A login answered with 16 had its credentials refused, which says nothing about a
        // session. Several calls in flight can each end with 16, so onExpired has to bear being
        // run more than once.
        if (error.code() == 16 && hadToken && !isLogin && apiAlive && onExpired)
            onExpired();
    }
};

namespace {

using Core = GrpcAccessApi::Core;

// The task yields what the slot's take() returns, which need not be Response: getAccessMatrix
// names v1::GetAccessMatrixResponse, but its own slot yields an AccessMatrix. The core and the
// request are taken by value, so the coroutine's frame keeps them after the operation has
// returned.
template <typename Response, typename Slot = InPlace<Response>, typename Request, typename Rpc>
QCoro::Task<decltype(std::declval<Slot>().take())> unaryCall(std::shared_ptr<Core> core, Request request,
                                                             Rpc rpc, bool isLogin = false, Slot slot = {})
{
    using Call = UnaryCall<Request, Slot>;
    // gRPC gets pointers to the context, the request and the response's target, so they live
    // together in the call's shared state and stay in place while it runs.
    auto call = std::make_shared<Call>(std::move(request), std::move(slot));
    Stubs *stubs = core->startCall(call->context, unaryTimeout, call->ticket);
    // Thrown inside the coroutine, so the caller meets it on awaiting the task, not on calling the
    // operation.
    if (!stubs)
        throw closedError();
    // Remembered now, because setToken() may run during the wait; what matters afterwards is
    // whether this call carried a token.
    const bool hadToken = core->token.has_value();
    rpc(*stubs, &call->context, &call->request, call->response.target(), Call::completion(call));
    // Named: GCC 12 destroys a temporary awaiter twice when QCoro's
    // await_transform passes it on by reference.
    auto finished = call->finished();
    co_await finished;
    if (!call->status.ok()) {
        // The session's end is reported before the throw, so onExpired has run by the time the
        // awaiting caller sees the error.
        const ApiError error = errorOf(call->status);
        core->failed(error, hadToken, isLogin);
        throw error;
    }
    co_return call->response.take();
}

// The path of a service's procedure, as the stubs name it on the wire.
template <typename Service> std::string methodPath(const char *method)
{
    // For example "/veltrin.identity.v1.WatchService/Watch" for the service WatchService and the
    // method "Watch".
    return std::string("/") + Service::service_full_name() + "/" + method;
}

// Starts its call when first advanced; destroying it before the end cancels the call.
template <typename Response, typename Request>
QCoro::AsyncGenerator<Response> streamCall(std::shared_ptr<Core> core, Request request, std::string path,
                                           std::optional<seconds> timeout)
{
    using Call = StreamCall<Request, Response>;
    // The frame owns the call, while the tracker's list holds it weakly. Its ticket thus lasts
    // while the generator is suspended, even between two messages.
    auto call = std::make_shared<Call>(std::move(request));
    Stubs *stubs = core->startCall(call->context, timeout, call->ticket);
    if (!stubs)
        throw closedError();
    const bool hadToken = core->token.has_value();
    core->tracker->addStream(call);
    // Covers each way out of the frame: the normal end, an exception, and a consumer that destroys
    // the generator at a yield. In the last case the call is still running and has to be given up.
    // Declared after `call`, so it runs while the frame still holds it.
    struct AbandonOnExit {
        Call &call;
        ~AbandonOnExit()
        {
            if (!call.isDone())
                call.abandon();
        }
    } abandonOnExit{*call};
    // Read as bytes (see StreamCall), so started here rather than by the stub.
    const grpc::internal::RpcMethod method(path.c_str(), grpc::internal::RpcMethod::SERVER_STREAMING);
    // Nothing has suspended since startCall, so stubsChannel is still the channel chosen for this
    // call. The method object points into `path`, which the coroutine's frame keeps alive.
    call->start(call, [&](auto *reactor) {
        grpc::internal::ClientCallbackReaderFactory<grpc::ByteBuffer>::Create(
            core->stubsChannel.get(), method, &call->context, &call->request, reactor);
    });
    for (;;) {
        std::optional<Response> message;
        {
            // Gone before the yield: while it lives, the call may resume this frame.
            auto next = call->next();
            message = co_await std::move(next);
        }
        // No message means the stream has ended, well or badly; the status tells which, and is
        // read only after this.
        if (!message)
            break;
        co_yield std::move(*message);
    }
    // Messages already yielded stay with the consumer: an export that breaks after three chunks
    // delivers those three and then throws, so receiving chunks does not mean the export is
    // complete.
    if (!call->status().ok()) {
        const ApiError error = errorOf(call->status());
        core->failed(error, hadToken, false);
        throw error;
    }
}

} // namespace

GrpcAccessApi::GrpcAccessApi(const QByteArray &caCertificates, std::function<void()> onExpired,
                             ChannelTarget target)
    : GrpcAccessApi(createChannel(caCertificates, std::move(target)), std::move(onExpired))
{
}

// Makes no stubs: the first startCall does, since stubsChannel is still null and differs from any
// channel it gets.
GrpcAccessApi::GrpcAccessApi(std::unique_ptr<UpdateChannel> channel, std::function<void()> onExpired)
    : m_core(std::make_shared<Core>())
{
    prepareUiHandOff(); // here, on the UI thread, before any completion needs it
    m_core->channel = std::move(channel);
    m_core->onExpired = std::move(onExpired);
}

// Neither cancels nor waits: running calls keep the Core and still deliver their results to
// whoever awaits them. An orderly end needs close() first.
GrpcAccessApi::~GrpcAccessApi()
{
    m_core->apiAlive = false;
}

void GrpcAccessApi::setToken(QString token)
{
    m_core->token = std::move(token);
}

QString GrpcAccessApi::token() const
{
    // An unset token reads as an empty string.
    return m_core->token.value_or(QString());
}

// The operations below touch `this` only before their first co_await: the
// calls hold the shared core, so they survive the API.

QCoro::Task<v1::LoginResponse> GrpcAccessApi::login(QString username, QString password, QString code)
{
    v1::LoginRequest request;
    request.set_username(utf8(username));
    request.set_password(utf8(password));
    request.set_totp(utf8(code));
    // The final true marks the login: a wrong password answered with 16 while an older token is
    // still set must not be taken for the end of that session.
    return unaryCall<v1::LoginResponse>(m_core, std::move(request), QUORVEL_RPC(auth, Login), true);
}

QCoro::Task<> GrpcAccessApi::logout()
{
    // Awaited here rather than returned, because the empty response is dropped to give a Task<>.
    // The stored token stays as it is; only setToken() changes it.
    auto rpc = unaryCall<v1::LogoutResponse>(m_core, v1::LogoutRequest(), QUORVEL_RPC(auth, Logout));
    co_await std::move(rpc);
}

QCoro::Task<v1::WhoAmIResponse> GrpcAccessApi::whoAmI()
{
    return unaryCall<v1::WhoAmIResponse>(m_core, v1::WhoAmIRequest(), QUORVEL_RPC(auth, WhoAmI));
}

QCoro::Task<v1::ChangePasswordResponse> GrpcAccessApi::changePassword(QString oldPassword,
                                                                      QString newPassword)
{
    v1::ChangePasswordRequest request;
    request.set_old_password(utf8(oldPassword));
    request.set_new_password(utf8(newPassword));
    return unaryCall<v1::ChangePasswordResponse>(m_core, std::move(request),
                                                 QUORVEL_RPC(auth, ChangePassword));
}

QCoro::Task<v1::BeginEnrolmentResponse> GrpcAccessApi::beginEnrolment(QString currentTotp)
{
    v1::BeginEnrolmentRequest request;
    request.set_current_totp(utf8(currentTotp));
    return unaryCall<v1::BeginEnrolmentResponse>(m_core, std::move(request),
                                                 QUORVEL_RPC(auth, BeginEnrolment));
}

QCoro::Task<v1::CompleteEnrolmentResponse> GrpcAccessApi::completeEnrolment(QString code)
{
    v1::CompleteEnrolmentRequest request;
    request.set_totp(utf8(code));
    return unaryCall<v1::CompleteEnrolmentResponse>(m_core, std::move(request),
                                                    QUORVEL_RPC(auth, CompleteEnrolment));
}

QCoro::Task<v1::ListPeopleResponse> GrpcAccessApi::listPeople(ListPeopleOptions options)
{
    v1::ListPeopleRequest request;
    for (const auto state : options.states)
        request.add_states(state);
    request.set_query(utf8(options.query));
    request.set_page_size(options.pageSize);
    request.set_page_token(utf8(options.pageToken));
    // Fetches a single page; going through the rest is up to the caller, with one call for each
    // page token.
    return unaryCall<v1::ListPeopleResponse>(m_core, std::move(request), QUORVEL_RPC(people, ListPeople));
}

QCoro::Task<v1::GetPersonResponse> GrpcAccessApi::getPerson(QString username)
{
    v1::GetPersonRequest request;
    request.set_username(utf8(username));
    return unaryCall<v1::GetPersonResponse>(m_core, std::move(request), QUORVEL_RPC(people, GetPerson));
}

QCoro::Task<v1::CreatePersonResponse> GrpcAccessApi::createPerson(v1::CreatePersonRequest request)
{
    return unaryCall<v1::CreatePersonResponse>(m_core, std::move(request), QUORVEL_RPC(people, CreatePerson));
}

QCoro::Task<v1::Person> GrpcAccessApi::updatePerson(QString username, qint64 expectedVersion,
                                                    UpdatePersonOptions options)
{
    v1::UpdatePersonRequest request;
    request.set_username(utf8(username));
    // Passed on as given, here and in the other versioned changes: nothing on this side compares
    // versions, fetches a newer one or retries.
    request.set_expected_version(expectedVersion);
    // Both texts are set whatever the caller gave, so an option left out goes as empty text and is
    // not marked as omitted.
    request.set_display_name(utf8(options.displayName));
    request.set_note(utf8(options.note));
    return unaryCall<v1::Person>(m_core, std::move(request), QUORVEL_RPC(people, UpdatePerson));
}

namespace {

// The requests of the person changes that carry user name, version and reason.
template <typename Request>
Request personChange(const QString &username, qint64 expectedVersion, const QString &reason)
{
    // The request types share no base class; any message with these three setters fits.
    // unlockSignIn has no version to send and so fills in its own request.
    Request request;
    request.set_username(utf8(username));
    request.set_expected_version(expectedVersion);
    request.set_reason(utf8(reason));
    return request;
}

} // namespace

QCoro::Task<v1::Person> GrpcAccessApi::disablePerson(QString username, qint64 expectedVersion, QString reason)
{
    return unaryCall<v1::Person>(m_core,
                                 personChange<v1::DisablePersonRequest>(username, expectedVersion, reason),
                                 QUORVEL_RPC(people, DisablePerson));
}

QCoro::Task<v1::ApprovalRequest> GrpcAccessApi::enablePerson(QString username, qint64 expectedVersion,
                                                             QString reason)
{
    // The answer is an approval request, not the changed person as in disablePerson, so success
    // here does not by itself say that the person is enabled.
    return unaryCall<v1::ApprovalRequest>(
        m_core, personChange<v1::EnablePersonRequest>(username, expectedVersion, reason),
        QUORVEL_RPC(people, EnablePerson));
}

QCoro::Task<v1::OffboardPersonResponse> GrpcAccessApi::offboardPerson(QString username,
                                                                      qint64 expectedVersion, QString reason)
{
    return unaryCall<v1::OffboardPersonResponse>(
        m_core, personChange<v1::OffboardPersonRequest>(username, expectedVersion, reason),
        QUORVEL_RPC(people, OffboardPerson));
}

QCoro::Task<v1::ResetPasswordResponse> GrpcAccessApi::resetPassword(QString username, qint64 expectedVersion,
                                                                    QString reason)
{
    return unaryCall<v1::ResetPasswordResponse>(
        m_core, personChange<v1::ResetPasswordRequest>(username, expectedVersion, reason),
        QUORVEL_RPC(people, ResetPassword));
}

QCoro::Task<v1::ResetSecondFactorResponse>
GrpcAccessApi::resetSecondFactor(QString username, qint64 expectedVersion, QString reason)
{
    return unaryCall<v1::ResetSecondFactorResponse>(
        m_core, personChange<v1::ResetSecondFactorRequest>(username, expectedVersion, reason),
        QUORVEL_RPC(people, ResetSecondFactor));
}

QCoro::Task<v1::Person> GrpcAccessApi::unlockSignIn(QString username, QString reason)
{
    v1::UnlockSignInRequest request;
    request.set_username(utf8(username));
    request.set_reason(utf8(reason));
    return unaryCall<v1::Person>(m_core, std::move(request), QUORVEL_RPC(people, UnlockSignIn));
}

QCoro::Task<v1::Person> GrpcAccessApi::setLinkedAccounts(QString username, qint64 expectedVersion,
                                                         QList<v1::LinkedAccount> linkedAccounts)
{
    v1::SetLinkedAccountsRequest request;
    request.set_username(utf8(username));
    request.set_expected_version(expectedVersion);
    // Moves the accounts out of this function's own list. Looping over a non-const QList detaches
    // it first, so a list the caller still shares keeps its contents. The order is kept, and an
    // empty list sends no accounts.
    for (auto &account : linkedAccounts)
        *request.add_linked_accounts() = std::move(account);
    return unaryCall<v1::Person>(m_core, std::move(request), QUORVEL_RPC(people, SetLinkedAccounts));
}

QCoro::Task<QList<v1::Session>> GrpcAccessApi::listSessions(QString username)
{
    v1::ListSessionsRequest request;
    request.set_username(utf8(username));
    auto rpc =
        unaryCall<v1::ListSessionsResponse>(m_core, std::move(request), QUORVEL_RPC(sessions, ListSessions));
    const auto reply = co_await std::move(rpc);
    // Copies the sessions out of the protobuf reply, which ends with this coroutine, into a list
    // the caller can keep.
    co_return QList<v1::Session>(reply.sessions().begin(), reply.sessions().end());
}

QCoro::Task<> GrpcAccessApi::endSession(QString sessionId, QString reason)
{
    v1::EndSessionRequest request;
    request.set_session_id(utf8(sessionId));
    request.set_reason(utf8(reason));
    auto rpc =
        unaryCall<v1::EndSessionResponse>(m_core, std::move(request), QUORVEL_RPC(sessions, EndSession));
    co_await std::move(rpc);
}

QCoro::Task<int> GrpcAccessApi::endAllSessions(QString username, EndAllSessionsOptions options)
{
    v1::EndAllSessionsRequest request;
    request.set_username(utf8(username));
    request.set_keep_current(options.keepCurrent);
    request.set_reason(utf8(options.reason));
    auto rpc = unaryCall<v1::EndAllSessionsResponse>(m_core, std::move(request),
                                                     QUORVEL_RPC(sessions, EndAllSessions));
    const auto reply = co_await std::move(rpc);
    co_return reply.sessions_ended();
}

QCoro::Task<v1::ListAppsResponse> GrpcAccessApi::listApps()
{
    return unaryCall<v1::ListAppsResponse>(m_core, v1::ListAppsRequest(), QUORVEL_RPC(grants, ListApps));
}

QCoro::Task<AccessMatrix> GrpcAccessApi::getAccessMatrix(AccessMatrixOptions options)
{
    v1::GetAccessMatrixRequest request;
    request.set_app_id(utf8(options.appId));
    request.set_include_inactive(options.includeInactive);
    // Static so that the lambda below can use it without a capture; it is built on the first call
    // and then reused.
    static const std::string method =
        std::string("/") + v1::GrantService::service_full_name() + "/GetAccessMatrix";
    // Takes the answer as raw bytes instead of a parsed message, because the reader recognises
    // unchanged rows by comparing their bytes with those of the last answer. The slot shares
    // ownership of the reader, so it lasts as long as the call needs it.
    return unaryCall<v1::GetAccessMatrixResponse>(
        m_core, std::move(request),
        [](Stubs &stubs, grpc::ClientContext *context, const v1::GetAccessMatrixRequest *asked,
           grpc::ByteBuffer *answer, std::function<void(grpc::Status)> done) {
            stubs.bytesOfMatrix.UnaryCall(context, method, {}, asked, answer, std::move(done));
        },
        false, ReadAside<AccessMatrixReader>(m_core->matrixReader));
}

QCoro::Task<v1::GrantResponse> GrpcAccessApi::grantRole(QString username, v1::GrantSpec grant)
{
    v1::GrantRoleRequest request;
    request.set_username(utf8(username));
    *request.mutable_grant() = std::move(grant);
    return unaryCall<v1::GrantResponse>(m_core, std::move(request), QUORVEL_RPC(grants, GrantRole));
}

QCoro::Task<v1::Grant> GrpcAccessApi::revokeGrant(QString grantId, QString reason)
{
    v1::RevokeGrantRequest request;
    request.set_grant_id(utf8(grantId));
    request.set_reason(utf8(reason));
    return unaryCall<v1::Grant>(m_core, std::move(request), QUORVEL_RPC(grants, RevokeGrant));
}

QCoro::Task<v1::GrantResponse> GrpcAccessApi::setGrantExpiry(QString grantId, std::optional<QDateTime> expiry,
                                                             QString reason)
{
    v1::SetGrantExpiryRequest request;
    request.set_grant_id(utf8(grantId));
    // An absent expires_at is distinct from a timestamp of zero: without an expiry the field must
    // stay unset, not be given a default date.
    if (expiry)
        *request.mutable_expires_at() = tsOf(*expiry);
    request.set_reason(utf8(reason));
    return unaryCall<v1::GrantResponse>(m_core, std::move(request), QUORVEL_RPC(grants, SetGrantExpiry));
}

QCoro::Task<v1::ListApprovalRequestsResponse> GrpcAccessApi::listApprovals(ListApprovalsOptions options)
{
    v1::ListApprovalRequestsRequest request;
    for (const auto state : options.states)
        request.add_states(state);
    request.set_awaiting_me(options.awaitingMe);
    // Fixed here, where listPeople lets its caller choose; pageToken leads on to further pages.
    request.set_page_size(200);
    request.set_page_token(utf8(options.pageToken));
    return unaryCall<v1::ListApprovalRequestsResponse>(m_core, std::move(request),
                                                       QUORVEL_RPC(approvals, ListApprovalRequests));
}

QCoro::Task<v1::ApprovalRequest> GrpcAccessApi::approve(QString requestId, QString note)
{
    v1::ApproveRequest request;
    request.set_id(utf8(requestId));
    request.set_note(utf8(note));
    return unaryCall<v1::ApprovalRequest>(m_core, std::move(request), QUORVEL_RPC(approvals, Approve));
}

QCoro::Task<v1::ApprovalRequest> GrpcAccessApi::reject(QString requestId, QString reason)
{
    v1::RejectRequest request;
    request.set_id(utf8(requestId));
    request.set_reason(utf8(reason));
    return unaryCall<v1::ApprovalRequest>(m_core, std::move(request), QUORVEL_RPC(approvals, Reject));
}

QCoro::Task<v1::ApprovalRequest> GrpcAccessApi::cancel(QString requestId, QString note)
{
    // Cancels an approval request on the server, not a running call.
    v1::CancelRequest request;
    request.set_id(utf8(requestId));
    request.set_note(utf8(note));
    return unaryCall<v1::ApprovalRequest>(m_core, std::move(request), QUORVEL_RPC(approvals, Cancel));
}

QCoro::Task<v1::ListAuditResponse> GrpcAccessApi::listAudit(v1::ListAuditRequest request)
{
    return unaryCall<v1::ListAuditResponse>(m_core, std::move(request), QUORVEL_RPC(audit, ListAudit));
}

QCoro::AsyncGenerator<v1::ExportAuditResponse> GrpcAccessApi::exportAudit(v1::ExportAuditRequest request)
{
    // Only builds the generator. The token, the channel and the 300 seconds are taken when it is
    // first advanced, and if close() has run by then, that is where the error appears.
    return streamCall<v1::ExportAuditResponse>(m_core, std::move(request),
                                               methodPath<v1::AuditService>("ExportAudit"), exportTimeout);
}

QCoro::Task<v1::SystemStatus> GrpcAccessApi::getSystemStatus()
{
    return unaryCall<v1::SystemStatus>(m_core, v1::GetSystemStatusRequest(),
                                       QUORVEL_RPC(system, GetSystemStatus));
}

QCoro::Task<v1::SystemStatus> GrpcAccessApi::freeze(QString reason)
{
    v1::FreezeRequest request;
    request.set_reason(utf8(reason));
    return unaryCall<v1::SystemStatus>(m_core, std::move(request), QUORVEL_RPC(system, Freeze));
}

QCoro::AsyncGenerator<v1::IdentityEvent> GrpcAccessApi::watch(qint64 afterSeq)
{
    v1::WatchRequest request;
    request.set_after_seq(afterSeq);
    // Does not reconnect: when the stream fails, the generator throws, and a caller that wants to
    // go on must call watch() again with the sequence number to resume after.
    return streamCall<v1::IdentityEvent>(m_core, std::move(request), methodPath<v1::WatchService>("Watch"),
                                         watchTimeout);
}

QCoro::Task<> GrpcAccessApi::close()
{
    // Held by this frame, so the wait and the clean-up below work even if the API object is
    // destroyed meanwhile.
    const auto core = m_core;
    // Must come before the streams are cancelled: a stream started after that would miss the
    // cancelling, and without a deadline it could keep the wait below from ending.
    core->closed = true;
    core->tracker->cancelStreams();
    // Unary calls are not cancelled, so this can take up to about 20 seconds, their deadline. A
    // stream counts until its generator lets go of the call, so a consumer that holds a generator
    // without advancing or destroying it keeps close() waiting.
    auto drainedCall = core->tracker->drained();
    co_await std::move(drainedCall);
    // Every call has ended on the UI thread, so these are the last references:
    // the channels are destroyed here, on the UI thread.
    core->stubs.reset();
    // Dropped after the stubs, which refer to it too. `closed` stays set, so startCall does not
    // make either of them again.
    core->stubsChannel.reset();
    core->channel->shutDown();
}

} // namespace quorvel::api
