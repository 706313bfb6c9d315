/*
 * Adds the update metadata to a reply and then decides from the caller's header whether its build
 * is refused. The settings are swapped as a whole under the mutex, and admit() works on its own
 * copy, so one call never mixes old and new values.
 */
#include "rpc/UpdateSignals.h"

#include "model/Rules.h"

#include <charconv>

namespace quorvel::devserver {

long long consoleBuildOf(std::string_view appHeader)
{
    // In "quorvel/1.0.0+10" the slash is at 7 and the last plus at 13, which leaves "10" as the
    // digits.
    const auto slash = appHeader.find('/');
    const auto plus = appHeader.rfind('+');
    if (slash == std::string_view::npos || plus == std::string_view::npos || plus < slash ||
        appHeader.substr(0, slash) != rules::consoleApp)
        return -1;
    const std::string_view digits = appHeader.substr(plus + 1);
    long long build = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    // The number must fill the rest of the text: "10b" and an empty build both give -1.
    return error == std::errc() && end == digits.data() + digits.size() ? build : -1;
}

void UpdateSignals::set(Settings settings)
{
    std::scoped_lock lock(mutex_);
    settings_ = std::move(settings);
}

UpdateSignals::Settings UpdateSignals::settings() const
{
    std::scoped_lock lock(mutex_);
    return settings_;
}

grpc::Status UpdateSignals::admit(CallInfo &call) const
{
    const Settings now = settings();
    // Added before the refusal is decided, so a refused console learns the latest and minimum
    // builds too.
    if (!now.latest.empty())
        call.context.AddInitialMetadata("x-veltrin-app-latest", now.latest);
    if (!now.minimum.empty())
        call.context.AddInitialMetadata("x-veltrin-app-minimum", now.minimum);
    if (now.refused.empty())
        return grpc::Status::OK;
    const auto &metadata = call.context.client_metadata();
    const auto header = metadata.find("x-veltrin-app");
    if (header == metadata.end())
        return grpc::Status::OK;
    // Another application comes out as -1 and is served unless the map has that key.
    const auto refused = now.refused.find(consoleBuildOf({header->second.data(), header->second.size()}));
    if (refused == now.refused.end())
        return grpc::Status::OK;
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "app-update-required: " + refused->second);
}

} // namespace quorvel::devserver
