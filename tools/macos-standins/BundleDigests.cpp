/*
 * Records and verifies the digests of a bundle's contents. Both public functions rely on
 * currentDigests(), which walks the bundle and maps each relative path to a SHA-256 digest;
 * recordDigests() writes that map out and checkDigests() compares a fresh one with the stored
 * lines. Differences come back as text, while unreadable files and links that leave the bundle
 * throw.
 */
#include "BundleDigests.h"

#include "ZipEntryPath.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quorvel::standins {

namespace fs = std::filesystem;

namespace {

// Gives two lower-case digits per byte, high half first: 0xa7 becomes "a7". A SHA-256 digest thus
// takes 64 characters, the length checkDigests() expects.
std::string hex(const unsigned char *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string digestOf(const fs::path &path)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Tested before opening, since opening would follow the link. Hashing the target text means
    // that redirecting a link changes its digest.
    if (fs::is_symlink(path)) {
        const std::string target = "symlink:" + fs::read_symlink(path).string();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(target.data()),
                                  target.size());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path.string());
        std::string buffer(1 << 16, '\0');
        // The last read usually comes up short and sets the stream's fail state, but gcount()
        // still gives its bytes. A file of 100000 bytes is hashed as 65536 and then 34464.
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(buffer.data()),
                                      std::size_t(in.gcount()));
        }
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex(digest, sizeof digest);
}

// Every file and link below `bundle` but the record itself, each by its own relative
// path: a link is never resolved, so it and its target are two entries.
std::map<std::string, std::string> currentDigests(const fs::path &bundle)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    // A trailing slash leaves an empty last component after normalising, so "A.app/" is cut back
    // to "A.app" and relative paths come out the same for both spellings.
    fs::path root = bundle.lexically_normal();
    if (root.filename().empty())
        root = root.parent_path();
    std::map<std::string, std::string> digests;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const bool link = it->is_symlink();
        // is_directory() follows links, so the link test has to come first or a link to a folder
        // would be skipped.
        if (!link && it->is_directory())
            continue;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (relative == digestRecordPath)
            continue;
        if (link && !symlinkTargetStaysInside(relative, fs::read_symlink(it->path()).string()))
            throw std::runtime_error("the link " + relative + " points outside the bundle");
        digests[relative] = digestOf(it->path());
    }
    return digests;
}

} // namespace

void recordDigests(const std::string &bundle)
{
    const fs::path record = fs::path(bundle) / digestRecordPath;
    // Removed before the walk, so if currentDigests() throws, the bundle is left without a record
    // and not with an outdated one.
    fs::remove(record);
    const auto digests = currentDigests(bundle);
    fs::create_directories(record.parent_path());
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    for (const auto &[path, digest] : digests)
        out << digest << "  " << path << '\n';
    // Buffered output may fail only when it is flushed, so the stream is tested here and not after
    // each line.
    if (!out.flush())
        throw std::runtime_error("cannot write " + record.string());
}

std::string checkDigests(const std::string &bundle)
{
    std::ifstream in(fs::path(bundle) / digestRecordPath, std::ios::binary);
    if (!in)
        return bundle + ": the bundle has no digest record";
    std::map<std::string, std::string> recorded;
    std::string line;
    while (std::getline(in, line)) {
        // A line is 64 digits, two spaces and a path of at least one character, which makes 67 the
        // minimum. The path starts at index 66.
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0)
            return bundle + ": the digest record is damaged";
        recorded[line.substr(66)] = line.substr(0, 64);
    }
    const auto current = currentDigests(bundle);
    for (const auto &[path, digest] : current) {
        const auto found = recorded.find(path);
        if (found == recorded.end())
            return bundle + ": a file was added: " + path;
        if (found->second != digest)
            return bundle + ": a file was changed: " + path;
    }
    // The loop above finds added and changed files; this one finds recorded paths that no longer
    // exist.
    for (const auto &[path, digest] : recorded)
        if (!current.contains(path))
            return bundle + ": a file is missing: " + path;
    return {};
}

} // namespace quorvel::standins
