// Reply metadata from a hostile server: one "key: value" pair a line. Build numbers
// read are never negative, and a refusal is only read from a status 9 reply.
#include "api/ServerSignals.h"

#include <cstdint>
#include <cstdlib>

using quorvel::api::MetadataMap;
using quorvel::api::ServerSignals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    MetadataMap metadata;
    for (const QByteArray &line : input.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0)
            metadata.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1));
    }
    const ServerSignals signals_ = ServerSignals::fromMetadata(metadata);
    if (signals_.latestBuild.value_or(0) < 0 || signals_.minimumBuild.value_or(0) < 0)
        std::abort();
    if (signals_.refusal && metadata.value("grpc-status") != "9")
        std::abort();
    // The message alone, as the status 9 path reads it.
    (void)ServerSignals::refusalFrom(input);
    return 0;
}
