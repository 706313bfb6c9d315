/*
 * Streams identity events to a client. On opening, a stream replays what the client missed or asks
 * it to resynchronise, sends the ready signal and joins the hub, which then delivers new events
 * and heartbeats. The same filter is applied to the replay and to live events, while control
 * events and heartbeats go past it.
 */
#include "services/WatchService.h"

#include "model/Rules.h"
#include "rpc/Checks.h"
#include "rpc/ServerStream.h"

#include <algorithm>

namespace quorvel::devserver {

namespace {

v1::IdentityEvent controlEvent(v1::IdentityEventKind kind, TimePoint now)
{
    v1::IdentityEvent event;
    event.set_kind(kind);
    *event.mutable_time() = toTimestamp(now);
    return event;
}

// One watcher: first what it missed after its `afterSeq` (or the request to
// resynchronise), then the ready signal, then every new event it may see.
class WatchStream final : public ServerStream<v1::IdentityEvent>, public Watcher {
public:
    WatchStream(Calls &calls, WatchHub &hub, grpc::CallbackServerContext *context,
                const v1::WatchRequest &request)
        : ServerStream(calls, context, "/veltrin.identity.v1.WatchService/Watch", Access::Full), hub_(hub),
          request_(request)
    {
    }

    void deliver(Directory &directory, const v1::IdentityEvent &event) override
    {
        if (visible(directory, event))
            send(event);
        // Tested apart from the filter, so a client that did not ask for this kind of event is
        // still cut off when its own session ends.
        if (event.kind() == v1::IDENTITY_EVENT_KIND_SESSION_ENDED && event.session_id() == sessionId_)
            finish(failure(grpc::StatusCode::UNAUTHENTICATED, "Your session has ended. Sign in again."));
    }

    void heartbeat(const v1::IdentityEvent &beat) override { send(beat); }
    void end(const grpc::Status &status) override { finish(status); }

private:
    grpc::Status open(Caller &caller) override
    {
        auto &directory = calls().directory();
        // Set before the replay and before joining the hub, since visible reads person_ and
        // deliver compares sessionId_.
        person_ = caller.person;
        sessionId_ = caller.session->session.id();
        const auto &log = directory.events();
        const std::int64_t after = request_.after_seq();
        // Zero asks for no replay. With 40, the events after 40 are sent if the log can still
        // resume there; if not, or for a negative number, the client must resynchronise, and the
        // stream goes on either way.
        if (after < 0 || (after > 0 && !log.canResumeAfter(after))) {
            send(controlEvent(v1::IDENTITY_EVENT_KIND_RESYNC_REQUIRED, directory.now()));
        } else if (after > 0) {
            for (const auto &event : log.after(after))
                if (visible(directory, event))
                    send(event);
        }
        send(controlEvent(v1::IDENTITY_EVENT_KIND_READY, directory.now()));
        // Still under the directory's lock: the next event delivered is the next one appended.
        if (!hub_.add(this))
            return failure(grpc::StatusCode::UNAVAILABLE, "The identity server is stopping.");
        return grpc::Status::OK;
    }

    // Does nothing in the hub if the stream was refused before it was added.
    void closed() override { hub_.remove(this); }

    // Readers see every event; everyone else only the events about themselves.
    bool visible(Directory &directory, const v1::IdentityEvent &event) const
    {
        // An empty list or an empty app_id sets no limit; when both are given, an event must meet
        // both.
        const auto &kinds = request_.kinds();
        if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), event.kind()) == kinds.end())
            return false;
        if (!request_.app_id().empty() && event.app_id() != request_.app_id())
            return false;
        // Roles are looked up per event and not kept from the opening, so a role change also
        // applies to a stream already open.
        return event.username() == person_->username() ||
               directory.holdsRole(*person_, rules::consoleApp, rules::adminRole) ||
               directory.holdsRole(*person_, rules::consoleApp, rules::auditorRole);
    }

    WatchHub &hub_;
    // A copy, because the filters are read for as long as the stream runs.
    const v1::WatchRequest request_;
    // People are never removed, so the record outlives the stream.
    const PersonRecord *person_ = nullptr;
    std::string sessionId_;
};

} // namespace

WatchService::WatchService(Calls &calls, WatchHub &hub) : calls_(calls), hub_(hub)
{
}

grpc::ServerWriteReactor<v1::IdentityEvent> *WatchService::Watch(grpc::CallbackServerContext *context,
                                                                 const v1::WatchRequest *request)
{
    // On the heap because gRPC goes on using the reactor after this method returns.
    auto *stream = new WatchStream(calls_, hub_, context, *request);
    stream->begin();
    return stream;
}

} // namespace quorvel::devserver
