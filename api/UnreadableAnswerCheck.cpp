/*
 * Turns a unary call's success into an error when no message could be read. The factory puts an
 * interceptor on unary calls; it notes a missing message when the receive completes and rewrites
 * the status once that arrives.
 */
#include "api/UnreadableAnswerCheck.h"

namespace quorvel::api {

namespace {

using grpc::experimental::InterceptionHookPoints;

class UnreadableAnswer final : public grpc::experimental::Interceptor {
public:
    void Intercept(grpc::experimental::InterceptorBatchMethods *methods) override
    {
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_MESSAGE))
            m_unread = methods->GetRecvMessage() == nullptr;
        // Checked after the message, since one batch can report both hook points.
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::POST_RECV_STATUS) && m_unread) {
            grpc::Status *status = methods->GetRecvStatus();
            // A call that already failed keeps its own code and text.
            if (status->ok())
                *status = grpc::Status(grpc::StatusCode::INTERNAL, unreadableAnswerMessage);
        }
        // Without this the intercepted batch would never go on.
        methods->Proceed();
    }

private:
    // An interceptor is created per call, so calls do not share this.
    bool m_unread = false;
};

class UnreadableAnswerFactory final : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    grpc::experimental::Interceptor *CreateClientInterceptor(grpc::experimental::ClientRpcInfo *info) override
    {
        // A stream's last read finds no message by design.
        return info->type() == grpc::experimental::ClientRpcInfo::Type::UNARY ? new UnreadableAnswer
                                                                              : nullptr;
    }
};

} // namespace

std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface> unreadableAnswerCheck()
{
    return std::make_unique<UnreadableAnswerFactory>();
}

} // namespace quorvel::api
