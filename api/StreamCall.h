#pragma once

#include <atomic>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <grpcpp/client_context.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>
#include <grpcpp/support/status.h>

#include "api/CallTracker.h"
#include "api/UiHandOff.h"
#include "api/UnreadableAnswerCheck.h"

namespace quorvel::api {

// One server-streaming call, read by a coroutine on the UI thread.
//
// Messages travel from gRPC threads to the UI thread one hand-off each. At most
// `queueLimit` of them are read and not yet taken by the consumer: once the
// limit is reached the next read starts only when the consumer takes one. The
// UI thread keeps a hold on the call, so the reactor outlives every read it
// starts; the hold goes when reading is over (a read came back not ok), after
// which gRPC reports the final status.
//
// Messages are read as bytes and parsed here: the callback API reports a
// message it cannot parse exactly like the end of the stream, which would pass
// a cut-short stream off as complete. An unreadable message cancels the call
// and ends it with INTERNAL instead.
//
// Abandoning (the consumer's stream destroyed) cancels the call on the server
// and drains what is left without passing it on. The reactor keeps itself
// alive until its final status has been handed to the UI thread.
template <typename Request, typename Response>
class StreamCall final : public grpc::ClientReadReactor<grpc::ByteBuffer>, public CancellableCall {
public:
    static constexpr int queueLimit = 8;

    explicit StreamCall(Request request) : request(std::move(request)) {}

    grpc::ClientContext context;
    Request request;
    CallTracker::Ticket ticket;

    // `begin` binds this reactor, which reads bytes, to the call.
    template <typename Begin> void start(std::shared_ptr<StreamCall> self, Begin &&begin)
    {
        m_keepAlive = std::move(self);
        begin(static_cast<grpc::ClientReadReactor<grpc::ByteBuffer> *>(this));
        this->AddHold();
        this->StartRead(&m_buffer);
        this->StartCall();
    }

    // Awaits the next message; none once the call has ended (see status()).
    auto next()
    {
        struct Awaiter {
            StreamCall *call;
            bool await_ready() const { return !call->m_queue.empty() || call->m_done; }
            void await_suspend(std::coroutine_handle<> handle) { call->m_waiter = handle; }
            std::optional<Response> await_resume() { return call->take(); }
            ~Awaiter() { call->m_waiter = nullptr; }
        };
        return Awaiter{this};
    }

    bool isDone() const { return m_done; }
    const grpc::Status &status() const { return m_status; }

    // The consumer went away: nothing more is passed on or resumed.
    void abandon()
    {
        m_abandoned = true;
        m_waiter = nullptr;
        context.TryCancel();
        while (!m_queue.empty()) {
            m_queue.pop_front();
            credit();
        }
    }

    void cancel() override { context.TryCancel(); }

    void OnReadDone(bool ok) override
    {
        auto self = m_keepAlive;
        auto message = std::make_shared<Response>();
        if (ok && !grpc::SerializationTraits<Response>::Deserialize(&m_buffer, message.get()).ok()) {
            m_unreadable = true;
            context.TryCancel();
            ok = false;
        }
        if (!ok) {
            postToUiThread([self = std::move(self)] { self->RemoveHold(); });
            return;
        }
        const int unconsumed = m_unconsumed.fetch_add(1) + 1;
        postToUiThread(
            [self = std::move(self), message = std::move(message)] { self->deliver(std::move(*message)); });
        if (unconsumed < queueLimit)
            this->StartRead(&m_buffer);
    }

    void OnDone(const grpc::Status &status) override
    {
        m_status = m_unreadable ? grpc::Status(grpc::StatusCode::INTERNAL, unreadableAnswerMessage) : status;
        postToUiThread([self = std::move(m_keepAlive)] {
            self->m_done = true;
            self->wake();
        });
    }

private:
    void deliver(Response message)
    {
        if (m_abandoned) {
            credit();
            return;
        }
        m_queue.push_back(std::move(message));
        wake();
    }

    std::optional<Response> take()
    {
        if (m_queue.empty())
            return std::nullopt;
        std::optional<Response> message(std::move(m_queue.front()));
        m_queue.pop_front();
        credit();
        return message;
    }

    // A message left the queue: resume reading if the limit had stopped it.
    void credit()
    {
        if (m_unconsumed.fetch_sub(1) == queueLimit)
            this->StartRead(&m_buffer);
    }

    void wake()
    {
        if (const auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    // Shared with gRPC threads.
    grpc::ByteBuffer m_buffer;
    std::atomic<bool> m_unreadable{false};
    std::atomic<int> m_unconsumed{0};
    std::shared_ptr<StreamCall> m_keepAlive;
    grpc::Status m_status;

    // UI thread only.
    std::deque<Response> m_queue;
    std::coroutine_handle<> m_waiter;
    bool m_done = false;
    bool m_abandoned = false;
};

} // namespace quorvel::api
