#pragma once

// Building blocks of the scripted fakes: answers that a test settles when it
// chooses, and streams it feeds item by item. Everything is delivered on a
// later turn of the event loop, as real answers are.

#include "api/ApiError.h"
#include "tests/support/EventLoop.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace quorvel::test {

// The result of an operation that yields nothing.
struct Done {};

// One answer to one call: a value or an ApiError, settled now or later.
template <typename T> class Deferred : public std::enable_shared_from_this<Deferred<T>> {
public:
    void resolve(T value = T{})
    {
        m_value = std::move(value);
        wake();
    }
    void fail(api::ApiError error)
    {
        m_error = std::move(error);
        wake();
    }
    bool settled() const { return m_value || m_error; }
    // A call is waiting for this answer.
    bool awaited() const { return bool(m_waiter); }

    // Always suspends: the answer arrives on a later turn of the event loop.
    auto wait()
    {
        struct Awaiter {
            std::shared_ptr<Deferred> deferred;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter)
            {
                deferred->m_waiter = waiter;
                deferred->wake();
            }
            T await_resume()
            {
                if (deferred->m_error)
                    throw *deferred->m_error;
                return *deferred->m_value;
            }
        };
        return Awaiter{this->shared_from_this()};
    }

private:
    void wake()
    {
        if (!m_waiter || !settled())
            return;
        post([weak = this->weak_from_this()] {
            const auto self = weak.lock();
            if (self && self->m_waiter)
                std::exchange(self->m_waiter, {}).resume();
        });
    }

    std::optional<T> m_value;
    std::optional<api::ApiError> m_error;
    std::coroutine_handle<> m_waiter;
};

// The answers of one operation, in call order. A call with nothing queued gets
// the standing answer: an empty reply unless always()/alwaysFail() changed it.
template <typename T> class Script {
public:
    void reply(T value) { push()->resolve(std::move(value)); }
    void fail(api::ApiError error) { push()->fail(std::move(error)); }
    // The next call waits until the test settles the returned answer.
    std::shared_ptr<Deferred<T>> hold() { return push(); }
    void always(T value)
    {
        m_standing = [value] {
            auto answer = std::make_shared<Deferred<T>>();
            answer->resolve(value);
            return answer;
        };
    }
    void alwaysFail(api::ApiError error)
    {
        m_standing = [error] {
            auto answer = std::make_shared<Deferred<T>>();
            answer->fail(error);
            return answer;
        };
    }

    std::shared_ptr<Deferred<T>> take()
    {
        if (m_queue.empty()) {
            if (m_standing)
                return m_standing();
            auto answer = std::make_shared<Deferred<T>>();
            answer->resolve(T{});
            return answer;
        }
        auto answer = m_queue.front();
        m_queue.pop_front();
        return answer;
    }

private:
    std::shared_ptr<Deferred<T>> push()
    {
        m_queue.push_back(std::make_shared<Deferred<T>>());
        return m_queue.back();
    }

    std::deque<std::shared_ptr<Deferred<T>>> m_queue;
    std::function<std::shared_ptr<Deferred<T>>()> m_standing;
};

// A server stream the test feeds: items, then a clean end or a failure.
template <typename T> class FakeStream : public std::enable_shared_from_this<FakeStream<T>> {
public:
    void push(T item)
    {
        m_items.push_back(std::move(item));
        wake();
    }
    void finish()
    {
        m_finished = true;
        wake();
    }
    void fail(api::ApiError error)
    {
        m_error = std::move(error);
        wake();
    }
    // The reader has started reading.
    bool opened() const { return m_opened; }
    // The reader let go before the stream ended (its call was cancelled).
    bool cancelled() const { return m_cancelled; }

    // `onFailure` runs before the failure reaches the reader.
    QCoro::AsyncGenerator<T> play(std::function<void(const api::ApiError &)> onFailure)
    {
        return run(this->shared_from_this(), std::move(onFailure));
    }

private:
    bool ready() const { return !m_items.empty() || m_finished || m_error; }

    void wake()
    {
        if (!m_waiter || !ready())
            return;
        post([weak = this->weak_from_this()] {
            const auto self = weak.lock();
            if (self && self->m_waiter && self->ready())
                std::exchange(self->m_waiter, {}).resume();
        });
    }

    struct Next {
        FakeStream *stream;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            stream->m_waiter = waiter;
            stream->wake();
        }
        void await_resume() const noexcept {}
    };

    // Marks a reader that went away early, and forgets its frame.
    struct Release {
        std::shared_ptr<FakeStream> stream;
        ~Release()
        {
            stream->m_waiter = {};
            if (!stream->m_endDelivered)
                stream->m_cancelled = true;
        }
    };

    static QCoro::AsyncGenerator<T> run(std::shared_ptr<FakeStream> stream,
                                        std::function<void(const api::ApiError &)> onFailure)
    {
        Release release{stream};
        stream->m_opened = true;
        for (;;) {
            Next next{stream.get()};
            co_await std::move(next);
            if (!stream->m_items.empty()) {
                T item = std::move(stream->m_items.front());
                stream->m_items.pop_front();
                co_yield item;
                continue;
            }
            stream->m_endDelivered = true;
            if (stream->m_error) {
                if (onFailure)
                    onFailure(*stream->m_error);
                throw *stream->m_error;
            }
            co_return;
        }
    }

    std::deque<T> m_items;
    bool m_finished = false;
    std::optional<api::ApiError> m_error;
    bool m_opened = false;
    bool m_cancelled = false;
    bool m_endDelivered = false;
    std::coroutine_handle<> m_waiter;
};

// The streams of one streaming operation: those prepared by the test first,
// then fresh open ones; every stream handed out is kept in opened order.
template <typename T> class StreamScript {
public:
    std::shared_ptr<FakeStream<T>> prepare()
    {
        m_prepared.push_back(std::make_shared<FakeStream<T>>());
        return m_prepared.back();
    }
    std::shared_ptr<FakeStream<T>> take()
    {
        std::shared_ptr<FakeStream<T>> stream;
        if (m_prepared.empty()) {
            stream = std::make_shared<FakeStream<T>>();
        } else {
            stream = m_prepared.front();
            m_prepared.pop_front();
        }
        m_handedOut.push_back(stream);
        return stream;
    }
    const std::vector<std::shared_ptr<FakeStream<T>>> &handedOut() const { return m_handedOut; }
    std::shared_ptr<FakeStream<T>> last() const { return m_handedOut.empty() ? nullptr : m_handedOut.back(); }

private:
    std::deque<std::shared_ptr<FakeStream<T>>> m_prepared;
    std::vector<std::shared_ptr<FakeStream<T>>> m_handedOut;
};

} // namespace quorvel::test
