#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include <QThreadPool>

#include <google/protobuf/arena.h>
#include <grpcpp/client_context.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <grpcpp/support/status.h>

#include "api/CallTracker.h"
#include "api/UiHandOff.h"

namespace quorvel::api {

// Where a call's answer is parsed. In place, it is handed on by value.
template <typename Response> struct InPlace {
    Response message;
    Response *target() { return &message; }
    Response take() { return std::move(message); }
};

// Received as bytes and parsed on a worker thread, so that an answer of
// thousands of records holds up neither the answers behind it on the
// connection nor the UI thread. It is parsed onto an arena of its own, which
// the answer keeps alive: allocated in a few blocks and freed at once, not
// record by record.
template <typename Response> struct ParsedAside {
    grpc::ByteBuffer bytes;
    std::shared_ptr<google::protobuf::Arena> arena = std::make_shared<google::protobuf::Arena>();
    Response *message = google::protobuf::Arena::CreateMessage<Response>(arena.get());
    grpc::ByteBuffer *target() { return &bytes; }
    grpc::Status parse()
    {
        return grpc::GenericDeserialize<grpc::ProtoBufferReader, Response>(&bytes, message);
    }
    std::shared_ptr<const Response> take() { return {arena, message}; }
};

// The state of one unary call, shared by the awaiting coroutine and the gRPC
// completion. The completion runs on a gRPC thread: it stores the status and
// moves its reference into a hand-off to the UI thread (by way of a worker
// thread for an answer parsed aside), so the state (and with its context,
// possibly the last reference to a channel) is always destroyed on the UI
// thread. If the awaiting coroutine is gone by then, the result is dropped.
template <typename Request, typename ResponseSlot> class UnaryCall {
public:
    explicit UnaryCall(Request request) : request(std::move(request)) {}

    grpc::ClientContext context;
    Request request;
    ResponseSlot response;
    grpc::Status status;
    CallTracker::Ticket ticket;

    static std::function<void(grpc::Status)> completion(std::shared_ptr<UnaryCall> call)
    {
        return [call = std::move(call)](grpc::Status status) mutable {
            call->status = std::move(status);
            if constexpr (requires { call->response.parse(); })
                QThreadPool::globalInstance()->start([call = std::move(call)]() mutable {
                    if (call->status.ok())
                        call->status = call->response.parse();
                    postToUiThread([call = std::move(call)] { call->finish(); });
                });
            else
                postToUiThread([call = std::move(call)] { call->finish(); });
        };
    }

    // Awaits the hand-off; the status and response are then valid.
    auto finished()
    {
        struct Awaiter {
            UnaryCall *call;
            bool await_ready() const { return call->m_done; }
            void await_suspend(std::coroutine_handle<> handle) { call->m_waiter = handle; }
            void await_resume() const {}
            // A coroutine destroyed while waiting must never be resumed.
            ~Awaiter() { call->m_waiter = nullptr; }
        };
        return Awaiter{this};
    }

private:
    void finish()
    {
        m_done = true;
        if (const auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace quorvel::api
