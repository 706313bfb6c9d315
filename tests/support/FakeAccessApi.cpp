/*
 * Plays the server to code that talks to api::AccessApi, answering from scripts. A request method
 * records its name and arguments, then takes an answer from the script for that operation, and the
 * caller's task ends as that answer does. All of them but getAccessMatrix are plain functions, so
 * the call is recorded even if the returned task is never awaited. Scripted ApiErrors go through
 * failed(), which decides whether the session expiry callback runs. FakeApiFactory hands these
 * fakes to the code under test, prepared ones first.
 */
#include "tests/support/FakeAccessApi.h"

#include <QStringList>

namespace quorvel::test {

namespace {

// Enum values are recorded as their numbers in list order, so values 1 and 3 give "1,3" and an
// empty list gives an empty string.
template <typename E> QString joined(const QList<E> &values)
{
    QStringList parts;
    for (const E value : values)
        parts.append(QString::number(int(value)));
    return parts.join(QLatin1Char(','));
}

// Recorded arguments are all strings, so an expectation on a flag must compare with "true" or
// "false".
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Requests that are protobuf messages are kept serialized, so a test can parse them back and check
// any field.
QByteArray bytesOf(const google::protobuf::Message &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

// The arguments shared by the calls that change a person at an expected version. Callers that take
// no reason remove that key again, so the record holds only what the call was given.
QMap<QString, QString> versioned(const QString &username, qint64 expectedVersion, const QString &reason)
{
    return {{QStringLiteral("username"), username},
            {QStringLiteral("expectedVersion"), QString::number(expectedVersion)},
            {QStringLiteral("reason"), reason}};
}

} // namespace

FakeAccessApi::FakeAccessApi(std::function<void()> onExpired) : m_onExpired(std::move(onExpired))
{
}

// Calls come back in the order they were made. An empty op returns them all; otherwise the name
// must match exactly.
QList<FakeCall> FakeAccessApi::calls(const QString &op) const
{
    if (op.isEmpty())
        return m_calls;
    QList<FakeCall> out;
    for (const auto &call : m_calls) {
        if (call.op == op)
            out.append(call);
    }
    return out;
}

void FakeAccessApi::record(QString op, QMap<QString, QString> args, QByteArray message)
{
    m_calls.append(FakeCall{std::move(op), std::move(args), std::move(message)});
}

void FakeAccessApi::failed(const api::ApiError &error, bool isLogin)
{
    // Code 16 means an expired session only while a token is held and the call is not a login,
    // since a refused sign-in has no session to lose. The count rises even when no callback is
    // set. The token is left alone here, so two calls failing this way count twice unless
    // something empties it in between.
    if (error.code() == 16 && !isLogin && !m_token.isEmpty()) {
        ++m_expiryCallbacks;
        if (m_onExpired)
            m_onExpired();
    }
}

template <typename T> QCoro::Task<T> FakeAccessApi::answer(Script<T> &script, bool isLogin)
{
    // A QCoro task starts running when called, so the answer is taken from the script during the
    // request itself, and overlapping calls to one operation take theirs in call order. The local
    // keeps the taken answer across the suspension.
    const auto deferred = script.take();
    try {
        auto waitCall = deferred->wait();
        co_return co_await std::move(waitCall);
    } catch (const api::ApiError &error) {
        // The expiry callback runs before the error is rethrown, so by the time the caller sees
        // the failure the callback has already returned. This uses the fake after a suspension, so
        // the fake must outlive its pending answers.
        failed(error, isLogin);
        throw;
    }
}

// Turns a scripted Done into a task without a value: the result is dropped, while a failure passes
// on to the caller.
QCoro::Task<> FakeAccessApi::done(Script<Done> &script)
{
    auto answerCall = answer(script);
    co_await std::move(answerCall);
}

QCoro::Task<v1::LoginResponse> FakeAccessApi::login(QString username, QString password, QString code)
{
    record(QStringLiteral("login"), {{QStringLiteral("username"), username},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("code"), code}});
    // True marks this as the login, so a failure with code 16 reaches the caller without running
    // the expiry callback.
    return answer(answers.login, true);
}

QCoro::Task<> FakeAccessApi::logout()
{
    record(QStringLiteral("logout"));
    // Unlike login, a logout that fails with code 16 while a token is held does run the expiry
    // callback.
    return done(answers.logout);
}

QCoro::Task<v1::WhoAmIResponse> FakeAccessApi::whoAmI()
{
    record(QStringLiteral("whoAmI"));
    return answer(answers.whoAmI);
}

QCoro::Task<v1::ChangePasswordResponse> FakeAccessApi::changePassword(QString oldPassword,
                                                                      QString newPassword)
{
    record(QStringLiteral("changePassword"),
           {{QStringLiteral("oldPassword"), oldPassword}, {QStringLiteral("newPassword"), newPassword}});
    return answer(answers.changePassword);
}

QCoro::Task<v1::BeginEnrolmentResponse> FakeAccessApi::beginEnrolment(QString currentTotp)
{
    record(QStringLiteral("beginEnrolment"), {{QStringLiteral("currentTotp"), currentTotp}});
    return answer(answers.beginEnrolment);
}

QCoro::Task<v1::CompleteEnrolmentResponse> FakeAccessApi::completeEnrolment(QString code)
{
    record(QStringLiteral("completeEnrolment"), {{QStringLiteral("code"), code}});
    return answer(answers.completeEnrolment);
}

QCoro::Task<v1::ListPeopleResponse> FakeAccessApi::listPeople(api::ListPeopleOptions options)
{
    // Every page is a further call under the same name drawing on the same script; pageToken tells
    // the calls apart.
    record(QStringLiteral("listPeople"), {{QStringLiteral("query"), options.query},
                                          {QStringLiteral("states"), joined(options.states)},
                                          {QStringLiteral("pageSize"), QString::number(options.pageSize)},
                                          {QStringLiteral("pageToken"), options.pageToken}});
    return answer(answers.listPeople);
}

QCoro::Task<v1::GetPersonResponse> FakeAccessApi::getPerson(QString username)
{
    record(QStringLiteral("getPerson"), {{QStringLiteral("username"), username}});
    return answer(answers.getPerson);
}

QCoro::Task<v1::CreatePersonResponse> FakeAccessApi::createPerson(v1::CreatePersonRequest request)
{
    record(QStringLiteral("createPerson"), {}, bytesOf(request));
    return answer(answers.createPerson);
}

QCoro::Task<v1::Person> FakeAccessApi::updatePerson(QString username, qint64 expectedVersion,
                                                    api::UpdatePersonOptions options)
{
    auto args = versioned(username, expectedVersion, QString());
    args.remove(QStringLiteral("reason"));
    args.insert(QStringLiteral("displayName"), options.displayName);
    args.insert(QStringLiteral("note"), options.note);
    record(QStringLiteral("updatePerson"), args);
    return answer(answers.updatePerson);
}

QCoro::Task<v1::Person> FakeAccessApi::disablePerson(QString username, qint64 expectedVersion, QString reason)
{
    // The expected version is only recorded, not checked against anything, so a version conflict
    // has to be scripted as a failure. The same holds for the other calls that take one.
    record(QStringLiteral("disablePerson"), versioned(username, expectedVersion, reason));
    return answer(answers.disablePerson);
}

QCoro::Task<v1::ApprovalRequest> FakeAccessApi::enablePerson(QString username, qint64 expectedVersion,
                                                             QString reason)
{
    record(QStringLiteral("enablePerson"), versioned(username, expectedVersion, reason));
    return answer(answers.enablePerson);
}

QCoro::Task<v1::OffboardPersonResponse> FakeAccessApi::offboardPerson(QString username,
                                                                      qint64 expectedVersion, QString reason)
{
    record(QStringLiteral("offboardPerson"), versioned(username, expectedVersion, reason));
    return answer(answers.offboardPerson);
}

QCoro::Task<v1::ResetPasswordResponse> FakeAccessApi::resetPassword(QString username, qint64 expectedVersion,
                                                                    QString reason)
{
    record(QStringLiteral("resetPassword"), versioned(username, expectedVersion, reason));
    return answer(answers.resetPassword);
}

QCoro::Task<v1::ResetSecondFactorResponse>
FakeAccessApi::resetSecondFactor(QString username, qint64 expectedVersion, QString reason)
{
    record(QStringLiteral("resetSecondFactor"), versioned(username, expectedVersion, reason));
    return answer(answers.resetSecondFactor);
}

QCoro::Task<v1::Person> FakeAccessApi::unlockSignIn(QString username, QString reason)
{
    record(QStringLiteral("unlockSignIn"),
           {{QStringLiteral("username"), username}, {QStringLiteral("reason"), reason}});
    return answer(answers.unlockSignIn);
}

QCoro::Task<v1::Person> FakeAccessApi::setLinkedAccounts(QString username, qint64 expectedVersion,
                                                         QList<v1::LinkedAccount> linkedAccounts)
{
    auto args = versioned(username, expectedVersion, QString());
    args.remove(QStringLiteral("reason"));
    // The count tells an empty list from one account with an empty id, as both give an empty
    // externalIds.
    args.insert(QStringLiteral("accounts"), QString::number(linkedAccounts.size()));
    QStringList ids;
    for (const auto &account : linkedAccounts)
        ids << QString::fromStdString(account.external_id());
    args.insert(QStringLiteral("externalIds"), ids.join(QLatin1Char(',')));
    record(QStringLiteral("setLinkedAccounts"), args);
    return answer(answers.setLinkedAccounts);
}

QCoro::Task<QList<v1::Session>> FakeAccessApi::listSessions(QString username)
{
    record(QStringLiteral("listSessions"), {{QStringLiteral("username"), username}});
    return answer(answers.listSessions);
}

QCoro::Task<> FakeAccessApi::endSession(QString sessionId, QString reason)
{
    record(QStringLiteral("endSession"),
           {{QStringLiteral("sessionId"), sessionId}, {QStringLiteral("reason"), reason}});
    return done(answers.endSession);
}

QCoro::Task<int> FakeAccessApi::endAllSessions(QString username, api::EndAllSessionsOptions options)
{
    record(QStringLiteral("endAllSessions"), {{QStringLiteral("username"), username},
                                              {QStringLiteral("keepCurrent"), flag(options.keepCurrent)},
                                              {QStringLiteral("reason"), options.reason}});
    return answer(answers.endAllSessions);
}

QCoro::Task<v1::ListAppsResponse> FakeAccessApi::listApps()
{
    record(QStringLiteral("listApps"));
    return answer(answers.listApps);
}

QCoro::Task<api::AccessMatrix> FakeAccessApi::getAccessMatrix(api::AccessMatrixOptions options)
{
    record(QStringLiteral("getAccessMatrix"),
           {{QStringLiteral("appId"), options.appId},
            {QStringLiteral("includeInactive"), flag(options.includeInactive)}});
    // The script holds the response as the server would send it, and this method converts it to
    // the api type, so it has to be a coroutine itself. A failure leaves at the co_await, after
    // answer() has dealt with expiry.
    auto answering = answer(answers.getAccessMatrix);
    const v1::GetAccessMatrixResponse answered = co_await answering;
    api::AccessMatrix matrix;
    // Each row gets its own shared, constant copy, so a holder can keep single rows after the
    // response and the matrix are gone.
    for (const auto &row : answered.rows())
        matrix.rows.append(std::make_shared<const v1::AccessMatrixRow>(row));
    matrix.apps = QList<v1::App>(answered.apps().begin(), answered.apps().end());
    co_return matrix;
}

QCoro::Task<v1::GrantResponse> FakeAccessApi::grantRole(QString username, v1::GrantSpec grant)
{
    record(QStringLiteral("grantRole"), {{QStringLiteral("username"), username}}, bytesOf(grant));
    return answer(answers.grantRole);
}

QCoro::Task<v1::Grant> FakeAccessApi::revokeGrant(QString grantId, QString reason)
{
    record(QStringLiteral("revokeGrant"),
           {{QStringLiteral("grantId"), grantId}, {QStringLiteral("reason"), reason}});
    return answer(answers.revokeGrant);
}

QCoro::Task<v1::GrantResponse> FakeAccessApi::setGrantExpiry(QString grantId, std::optional<QDateTime> expiry,
                                                             QString reason)
{
    record(QStringLiteral("setGrantExpiry"),
           {{QStringLiteral("grantId"), grantId},
            {QStringLiteral("expiry"), expiry ? expiry->toUTC().toString(Qt::ISODateWithMs) : QString()},
            {QStringLiteral("reason"), reason}});
    return answer(answers.setGrantExpiry);
}

QCoro::Task<v1::ListApprovalRequestsResponse> FakeAccessApi::listApprovals(api::ListApprovalsOptions options)
{
    record(QStringLiteral("listApprovals"), {{QStringLiteral("states"), joined(options.states)},
                                             {QStringLiteral("awaitingMe"), flag(options.awaitingMe)},
                                             {QStringLiteral("pageToken"), options.pageToken}});
    // Both kinds of list are recorded as listApprovals, but requests awaiting the user have their
    // own script, so a test can answer the two independently of the order in which they are asked.
    // The awaitingMe argument tells the records apart.
    return answer(options.awaitingMe ? answers.listAwaitingMe : answers.listApprovals);
}

QCoro::Task<v1::ApprovalRequest> FakeAccessApi::approve(QString requestId, QString note)
{
    // For approve, reject and cancel the request's id is recorded under "id", not "requestId"; the
    // text goes under "note", except for reject, which uses "reason".
    record(QStringLiteral("approve"), {{QStringLiteral("id"), requestId}, {QStringLiteral("note"), note}});
    return answer(answers.approve);
}

QCoro::Task<v1::ApprovalRequest> FakeAccessApi::reject(QString requestId, QString reason)
{
    record(QStringLiteral("reject"), {{QStringLiteral("id"), requestId}, {QStringLiteral("reason"), reason}});
    return answer(answers.reject);
}

QCoro::Task<v1::ApprovalRequest> FakeAccessApi::cancel(QString requestId, QString note)
{
    record(QStringLiteral("cancel"), {{QStringLiteral("id"), requestId}, {QStringLiteral("note"), note}});
    return answer(answers.cancel);
}

QCoro::Task<v1::ListAuditResponse> FakeAccessApi::listAudit(v1::ListAuditRequest request)
{
    record(QStringLiteral("listAudit"), {}, bytesOf(request));
    return answer(answers.listAudit);
}

QCoro::AsyncGenerator<v1::ExportAuditResponse> FakeAccessApi::exportAudit(v1::ExportAuditRequest request)
{
    record(QStringLiteral("exportAudit"), {}, bytesOf(request));
    // The stream is taken when the method is called, not when the caller starts to iterate. Errors
    // that play() reports go through failed() as for ordinary calls. The handler holds a bare
    // pointer to this fake, which must therefore outlive the stream.
    return exportStreams.take()->play([this](const api::ApiError &error) { failed(error, false); });
}

QCoro::Task<v1::SystemStatus> FakeAccessApi::getSystemStatus()
{
    record(QStringLiteral("getSystemStatus"));
    return answer(answers.getSystemStatus);
}

QCoro::Task<v1::SystemStatus> FakeAccessApi::freeze(QString reason)
{
    record(QStringLiteral("freeze"), {{QStringLiteral("reason"), reason}});
    return answer(answers.freeze);
}

QCoro::AsyncGenerator<v1::IdentityEvent> FakeAccessApi::watch(qint64 afterSeq)
{
    record(QStringLiteral("watch"), {{QStringLiteral("afterSeq"), QString::number(afterSeq)}});
    return watchStreams.take()->play([this](const api::ApiError &error) { failed(error, false); });
}

QCoro::Task<> FakeAccessApi::close()
{
    record(QStringLiteral("close"));
    // Closing is scripted like any other call, so its task stays pending until its answer arrives.
    return done(answers.close);
}

// Queues a fake and returns it, so a test can script its answers before the code under test asks
// for an api. The factory later hands out this same object.
std::shared_ptr<FakeAccessApi> FakeApiFactory::prepare()
{
    m_prepared.append(std::make_shared<FakeAccessApi>());
    return m_prepared.back();
}

std::function<std::shared_ptr<api::AccessApi>(std::function<void()>)> FakeApiFactory::factory()
{
    // The returned function captures this factory by pointer and must not be called after the
    // factory is destroyed.
    return [this](std::function<void()> onExpired) -> std::shared_ptr<api::AccessApi> {
        // Prepared fakes go out in the order they were prepared: after two prepare() calls the
        // first two requests get those, and the third gets a new one.
        auto api = m_prepared.isEmpty() ? std::make_shared<FakeAccessApi>() : m_prepared.takeFirst();
        // A prepared fake was built before any callback was known, so it receives the caller's
        // here, before it is handed over.
        api->setOnExpired(std::move(onExpired));
        m_made.append(api);
        return api;
    };
}

} // namespace quorvel::test
