// The saved-session text as the secure store may hand it back: decode() never fails
// loudly, and whatever it accepts encodes to a text that decodes to the same session.
#include "state/KeychainSessionStore.h"

#include <cstdint>
#include <cstdlib>

using quorvel::state::KeychainSessionStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto session = KeychainSessionStore::decode(text);
    if (session && KeychainSessionStore::decode(KeychainSessionStore::encode(*session)) != session)
        std::abort();
    return 0;
}
