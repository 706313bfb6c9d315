/*
 * Holds the injected failures by full method path and spends one use of a fault on each matching
 * call. The map is guarded by one mutex, since calls and the admin tool can reach it at once.
 * resolveMethod turns a short name into the full path that set() and admit() need to agree on.
 */
#include "rpc/Faults.h"

#include "veltrin/identity/v1/identity.pb.h"

namespace quorvel::devserver {

void Faults::set(const std::string &method, Fault fault)
{
    std::scoped_lock lock(mutex_);
    faults_[method] = std::move(fault);
}

void Faults::clear()
{
    std::scoped_lock lock(mutex_);
    faults_.clear();
}

std::map<std::string, Faults::Fault> Faults::pending() const
{
    std::scoped_lock lock(mutex_);
    return {faults_.begin(), faults_.end()};
}

grpc::Status Faults::admit(CallInfo &call)
{
    std::scoped_lock lock(mutex_);
    auto it = faults_.find(call.method);
    if (it == faults_.end())
        return grpc::Status::OK;
    // Copied before the erase below, which destroys the stored message.
    grpc::Status status(it->second.code, it->second.message);
    // A fault set with remaining 2 fails two calls; one set with 0 still fails one.
    if (--it->second.remaining <= 0)
        faults_.erase(it);
    return status;
}

std::vector<std::string> identityMethods()
{
    std::vector<std::string> methods;
    // Any message leads to its file, and from there to the services declared beside it.
    const auto *file = veltrin::identity::v1::LoginRequest::descriptor()->file();
    for (int s = 0; s < file->service_count(); ++s) {
        const auto *service = file->service(s);
        for (int m = 0; m < service->method_count(); ++m)
            methods.push_back("/" + service->full_name() + "/" + service->method(m)->name());
    }
    return methods;
}

std::string resolveMethod(const std::string &name)
{
    // The "/" or "." in front keeps "Role" from matching "GrantRole". If two services share a
    // procedure name, the first declared wins.
    for (const auto &method : identityMethods())
        if (method == name || method.ends_with("/" + name) || method.ends_with("." + name))
            return method;
    return {};
}

} // namespace quorvel::devserver
