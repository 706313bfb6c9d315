// Release publishing: the signing key, the signed manifest and the release's payload.
//   veltrin-release keygen SECRET_KEY_FILE     writes the private key (mode 600), prints the public key
//   veltrin-release public SECRET_KEY_FILE     prints the public key of a private key
//   veltrin-release entry ZIP URL VERSION BUILD [NOTES [MINIMUM_BUILD MINIMUM_REASON]]
//                                              prints this console's "apps" entry for a release zip
//   veltrin-release sign SECRET_KEY_FILE PAYLOAD_FILE [KEY_ID]
//                                              prints the envelope of the payload's exact bytes
// The private key is the 32-byte Ed25519 seed (RFC 8032's private key). It is only ever
// read from or written to the named file; it is never printed.
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void die(const std::string &message)
{
    std::cerr << "veltrin-release: " << message << '\n';
    std::exit(1);
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        die("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string base64(const unsigned char *bytes, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

// The expanded signing key of the seed in `path`.
Bytes secretKey(const std::string &path)
{
    Bytes seed = readFile(path);
    if (seed.size() != crypto_sign_SEEDBYTES)
        die(path + " is not an Ed25519 private key (32 bytes)");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    Bytes key(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(pk, key.data(), seed.data());
    sodium_memzero(seed.data(), seed.size());
    return key;
}

std::string publicOf(const Bytes &secret)
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, secret.data());
    return base64(pk, sizeof pk);
}

int keygen(const std::string &path)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(pk, sk, seed);
    sodium_memzero(sk, sizeof sk);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        die("cannot create " + path + " (it must not exist yet)");
    const bool written = ::write(fd, seed, sizeof seed) == ssize_t(sizeof seed) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(seed, sizeof seed);
    if (!written)
        die("cannot write " + path);
    std::cout << base64(pk, sizeof pk) << '\n';
    return 0;
}

int entry(const std::string &zip, const std::string &url, const std::string &version, long long build,
          const std::string &notes, const std::vector<std::string> &minimum)
{
    const Bytes bytes = readFile(zip);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    nlohmann::ordered_json value = {{"bundle_id", "com.veltrin.quorvel"},
                                    {"name", "Quorvel"},
                                    {"latest",
                                     {{"version", version},
                                      {"build", build},
                                      {"zip_url", url},
                                      {"zip_sha256", hex},
                                      {"zip_size", bytes.size()},
                                      {"notes", notes}}}};
    if (minimum.size() == 2)
        value["minimum"] = {{"build", std::stoll(minimum[0])}, {"reason", minimum[1]}};
    std::cout << value.dump(2) << '\n';
    return 0;
}

int sign(const std::string &keyPath, const std::string &payloadPath, const std::string &keyId)
{
    const Bytes key = secretKey(keyPath);
    const Bytes payload = readFile(payloadPath);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, payload.data(), payload.size(), key.data());
    const nlohmann::ordered_json envelope = {{"schema", 1},
                                             {"key_id", keyId},
                                             {"payload", base64(payload.data(), payload.size())},
                                             {"sig", base64(signature, sizeof signature)}};
    std::cout << envelope.dump() << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0)
        die("libsodium cannot start");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen")
        return keygen(args[1]);
    if (args.size() == 2 && args[0] == "public") {
        std::cout << publicOf(secretKey(args[1])) << '\n';
        return 0;
    }
    if ((args.size() == 5 || args.size() == 6 || args.size() == 8) && args[0] == "entry")
        return entry(
            args[1], args[2], args[3], std::stoll(args[4]), args.size() >= 6 ? args[5] : std::string(),
            args.size() == 8 ? std::vector<std::string>{args[6], args[7]} : std::vector<std::string>{});
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sign")
        return sign(args[1], args[2], args.size() == 4 ? args[3] : "apps-1");
    std::cerr
        << "usage: veltrin-release keygen KEY | public KEY | entry ZIP URL VERSION BUILD [NOTES [MIN REASON]]"
           " | sign KEY PAYLOAD [KEY_ID]\n";
    return 2;
}
