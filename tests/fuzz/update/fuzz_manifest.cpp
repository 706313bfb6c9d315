// The manifest verifier and the record readers on any input. Inputs that start with a
// zero byte are payloads: they are signed with the fuzzer's own trusted key, so that
// mutated payloads get past the signature to the readers. Anything but a
// ManifestException escaping is a fault.
#include "update/ManifestVerifier.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>

using namespace quorvel::update;

namespace {

struct TestKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    TestKey()
    {
        if (sodium_init() < 0)
            std::abort();
        const unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
    }
};

const TestKey &key()
{
    static const TestKey k;
    return k;
}

QByteArray envelopeOf(const QByteArray &payload)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(payload.constData()),
                         size_t(payload.size()), key().secretKey);
    return "{\"schema\":1,\"key_id\":\"apps-1\",\"payload\":\"" + payload.toBase64() + "\",\"sig\":\"" +
           QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64() + "\"}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ManifestVerifier verifier(
        {{QStringLiteral("apps-1"),
          QString::fromLatin1(
              QByteArray(reinterpret_cast<const char *>(key().publicKey), crypto_sign_PUBLICKEYBYTES)
                  .toBase64())}});
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray text = !input.isEmpty() && input[0] == '\0' ? envelopeOf(input.mid(1)) : input;
    try {
        const Manifest manifest = verifier.verify(text);
        if (const auto entry = manifest.app()) {
            if (entry->latest.zipSha256.size() != 64 || entry->latest.zipSize < 1 ||
                entry->bundleId.isEmpty())
                std::abort(); // a reader let an invalid release through
        }
    } catch (const ManifestException &) {
    }
    return 0;
}
