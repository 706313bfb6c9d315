/*
 * Keeps interceptors under increasing ids, so walking the map gives the order in which they were
 * added.
 */
#include "rpc/CallHooks.h"

#include <vector>

namespace quorvel::devserver {

int CallHooks::add(CallInterceptor interceptor)
{
    std::scoped_lock lock(mutex_);
    const int id = nextId_++;
    interceptors_.emplace(id, std::move(interceptor));
    return id;
}

void CallHooks::remove(int id)
{
    std::scoped_lock lock(mutex_);
    interceptors_.erase(id);
}

grpc::Status CallHooks::admit(CallInfo &call) const
{
    // Running copies outside the lock lets an interceptor call add() or remove() without deadlock;
    // one removed meanwhile may still run for this call.
    std::vector<CallInterceptor> interceptors;
    {
        std::scoped_lock lock(mutex_);
        for (const auto &[id, interceptor] : interceptors_)
            interceptors.push_back(interceptor);
    }
    for (const auto &interceptor : interceptors)
        if (grpc::Status status = interceptor(call); !status.ok())
            return status;
    return grpc::Status::OK;
}

} // namespace quorvel::devserver
