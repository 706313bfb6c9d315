#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include <QThreadPool>

#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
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

// Received as bytes and read on a worker thread by a reader that outlives
// the call, so that an answer of thousands of records holds up neither the
// answers behind it on the connection nor the UI thread.
template <typename Reader> struct ReadAside {
    using Result = typename Reader::Result;
    explicit ReadAside(std::shared_ptr<Reader> reader = {}) : reader(std::move(reader)) {}
    std::shared_ptr<Reader> reader;
    grpc::ByteBuffer bytes;
    Result result{};
    grpc::ByteBuffer *target() { return &bytes; }
    grpc::Status parse() { return reader->read(bytes, result); }
    Result take() { return std::move(result); }
};

// The state of one unary call, shared by the awaiting coroutine and the gRPC
// completion. The completion runs on a gRPC thread: it stores the status and
// moves its reference into a hand-off to the UI thread (by way of a worker
// thread for an answer read aside), so the state (and with its context,
// possibly the last reference to a channel) is always destroyed on the UI
// thread. If the awaiting coroutine is gone by then, the result is dropped.
template <typename Request, typename ResponseSlot> class UnaryCall {
public:
    explicit UnaryCall(Request request, ResponseSlot response = {})
        : request(std::move(request)), response(std::move(response))
    {
    }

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
