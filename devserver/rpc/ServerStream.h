// A server-streaming call on gRPC's callback API: no thread is held while it
// waits. Messages are queued and written one at a time; the call ends after
// what is queued, at once, or when the client goes away.
//
// Subclasses are made with `new`, then begin() is called; the object deletes
// itself when gRPC is done with the call.
#pragma once

#include "rpc/Calls.h"

#include <grpcpp/support/server_callback.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel::devserver {

template <class Response> class ServerStream : public grpc::ServerWriteReactor<Response> {
public:
    ServerStream(Calls &calls, grpc::CallbackServerContext *context, std::string method, Access access)
        : calls_(calls), context_(*context), method_(std::move(method)), access_(access)
    {
    }

    // Waits for the admin tool's delay, admits the call and opens it.
    void begin()
    {
        const auto wait = calls_.delay();
        if (wait.count() > 0)
            calls_.waits().start(wait_, wait, [this] { start(); });
        else
            start();
    }

    // Queues a message; ignored once the call is ending.
    void send(Response message)
    {
        std::scoped_lock lock(mutex_);
        if (ending_)
            return;
        queue_.push_back(std::move(message));
        if (!writing_)
            writeNext();
    }

    // Ends the call with `status` once everything queued is written.
    void finish(grpc::Status status)
    {
        std::scoped_lock lock(mutex_);
        if (ending_)
            return;
        ending_ = std::move(status);
        if (!writing_)
            writeNext();
    }

    // Ends the call with `status` now; what is queued is dropped.
    void abort(grpc::Status status)
    {
        std::scoped_lock lock(mutex_);
        queue_.clear();
        if (ending_ && finished_)
            return;
        ending_ = std::move(status);
        if (!writing_)
            writeNext();
    }

protected:
    // Under the directory's lock, once the caller is admitted: checks the
    // request and prepares the stream. A failure ends the call with it.
    virtual grpc::Status open(Caller &caller) = 0;
    // Everything queued was written and the call goes on.
    virtual void drained() {}
    // The call is over; nothing will be sent any more.
    virtual void closed() {}

    grpc::CallbackServerContext &context() { return context_; }
    Calls &calls() { return calls_; }

private:
    void start()
    {
        if (context_.IsCancelled()) {
            finish(grpc::Status::CANCELLED);
            return;
        }
        grpc::Status status =
            calls_.run(context_, method_, access_, [this](Caller &caller) { return open(caller); });
        // The reply's metadata goes out with the first message or the end.
        if (!status.ok())
            finish(std::move(status));
        else
            drainedIfIdle();
    }

    // Under mutex_, with no write in flight.
    void writeNext()
    {
        if (!queue_.empty()) {
            current_ = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            this->StartWrite(&current_);
        } else if (ending_ && !finished_) {
            finished_ = true;
            this->Finish(*ending_);
        }
    }

    void drainedIfIdle()
    {
        {
            std::scoped_lock lock(mutex_);
            if (writing_ || ending_ || !queue_.empty())
                return;
        }
        drained();
    }

    void OnWriteDone(bool ok) override
    {
        {
            std::scoped_lock lock(mutex_);
            writing_ = false;
            if (!ok) {
                queue_.clear();
                if (!ending_)
                    ending_ = grpc::Status::CANCELLED;
            }
            if (!queue_.empty() || ending_) {
                writeNext();
                return;
            }
        }
        drained();
    }

    void OnCancel() override { abort(grpc::Status::CANCELLED); }

    void OnDone() override
    {
        closed();
        delete this;
    }

    Calls &calls_;
    grpc::CallbackServerContext &context_;
    const std::string method_;
    const Access access_;
    Waits::Wait wait_;

    std::mutex mutex_;
    std::deque<Response> queue_;
    Response current_;
    bool writing_ = false;
    std::optional<grpc::Status> ending_;
    bool finished_ = false;
};

} // namespace quorvel::devserver
