/*
 * Unpacks a zip archive below a destination folder. extractZip() first has readDirectory() parse
 * and check the central directory, then streams each file through readEntry() to disk and creates
 * the collected links last. Problems are thrown as std::runtime_error, and what was written up to
 * then stays in place, so the caller has to deal with a partly filled destination.
 */
#include "ZipExtract.h"

#include "ZipEntryPath.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::standins {

namespace {

[[noreturn]] void fail(const std::string &message)
{
    throw std::runtime_error(message);
}

// Owns one descriptor and closes it on every way out, including exceptions. It cannot be copied,
// since two owners would close the same descriptor twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: the bytes
// 50 4b give 0x4b50.
std::uint32_t le16(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// Fills the whole buffer or throws. pread() may return less than asked for and leaves the file
// position alone, so each caller names its own offset.
void readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail("the archive is damaged (it ends early)");
        out += got;
        size -= std::size_t(got);
        offset += std::uint64_t(got);
    }
}

void writeAll(int fd, const unsigned char *data, std::size_t size, const std::string &path)
{
    // write() may accept only part of the data, so the loop continues with the rest; an
    // interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail("cannot write " + path + ": " + std::strerror(errno));
        data += put;
        size -= std::size_t(put);
    }
}

struct Entry {
    std::string path; // inside the destination, already checked
    bool isDir = false;
    bool isLink = false;
    unsigned mode = 0;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    // Size after inflating, as the central directory states it; readEntry() holds the data to it.
    std::uint64_t size = 0;
    std::uint64_t localHeader = 0;
};

std::vector<Entry> readDirectory(int fd, std::uint64_t fileSize)
{
    // The end record sits in the last 22 bytes plus a comment of up to 65535.
    const std::uint64_t tail = std::min<std::uint64_t>(fileSize, 22 + 65535);
    std::vector<unsigned char> end(tail);
    readAt(fd, fileSize - tail, end.data(), end.size());
    std::size_t at = std::string::npos;
    // Searches backwards for the last signature that still has 22 bytes behind it. With exactly 22
    // bytes i starts at 1 and the body sees 0; with fewer the loop does not run and the file is
    // rejected.
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;)
        if (le32(&end[i]) == 0x06054b50) {
            at = i;
            break;
        }
    if (at == std::string::npos)
        fail("not a zip archive");
    const std::uint32_t count = le16(&end[at + 10]);
    const std::uint64_t directorySize = le32(&end[at + 12]);
    const std::uint64_t directoryOffset = le32(&end[at + 16]);
    // All bits set in these fields means that the real value is in a zip64 record, which is not
    // read here.
    if (count == 0xffff || directoryOffset == 0xffffffff)
        fail("zip64 archives are not supported");
    // Both values were widened to 64 bits, so the sum cannot wrap. Checking it first also keeps
    // the allocation below within the size of the file.
    if (directoryOffset + directorySize > fileSize)
        fail("the archive is damaged (bad directory)");

    std::vector<unsigned char> directory(directorySize);
    readAt(fd, directoryOffset, directory.data(), directory.size());
    std::vector<Entry> entries;
    std::size_t pos = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        if (pos + 46 > directory.size() || le32(&directory[pos]) != 0x02014b50)
            fail("the archive is damaged (bad directory entry)");
        const unsigned char *h = &directory[pos];
        const std::uint32_t madeBy = le16(h + 4) >> 8;
        const std::uint32_t flags = le16(h + 8);
        const std::size_t nameLength = le16(h + 28);
        const std::size_t extraLength = le16(h + 30);
        const std::size_t commentLength = le16(h + 32);
        // The fixed 46 bytes were checked above; this covers the three variable parts before the
        // name is read and pos moves on.
        if (pos + 46 + nameLength + extraLength + commentLength > directory.size())
            fail("the archive is damaged (bad directory entry)");
        if (flags & 1)
            fail("encrypted entries are not supported");
        const std::string name(reinterpret_cast<const char *>(h + 46), nameLength);
        Entry entry;
        const auto path = safeEntryPath(name);
        if (!path)
            fail("refusing the entry \"" + name + "\", which would land outside the destination");
        entry.path = *path;
        entry.method = le16(h + 10);
        entry.crc = le32(h + 16);
        entry.compressedSize = le32(h + 20);
        entry.size = le32(h + 24);
        entry.localHeader = le32(h + 42);
        // Creator system 3 is Unix, which keeps st_mode in the upper half of the external
        // attributes: 0x81ed0000 gives 0x81ed, a regular file with mode 0755. For other systems
        // the mode is 0 and the defaults below apply.
        const unsigned unixMode = madeBy == 3 ? (le32(h + 38) >> 16) : 0;
        // The raw name is tested because safeEntryPath() drops the trailing slash. back() is valid
        // here, since an empty name has already been refused.
        entry.isDir = name.back() == '/' || S_ISDIR(unixMode);
        entry.isLink = S_ISLNK(unixMode);
        entry.mode = unixMode & 0777;
        if (entry.mode == 0)
            entry.mode = entry.isDir ? 0755 : 0644;
        // Takes write permission from group and others: 0775 becomes 0755. The 0777 mask above has
        // already dropped the setuid, setgid and sticky bits.
        entry.mode &= ~unsigned(022);
        if (entry.method != 0 && entry.method != 8)
            fail("the entry \"" + name + "\" uses an unsupported compression method");
        entries.push_back(std::move(entry));
        pos += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// The entry's bytes, inflated, handed to `sink` piece by piece; checks size and CRC.
template <typename Sink> void readEntry(int fd, std::uint64_t fileSize, const Entry &entry, Sink sink)
{
    unsigned char local[30];
    readAt(fd, entry.localHeader, local, sizeof local);
    if (le32(local) != 0x04034b50)
        fail("the archive is damaged (bad local header for " + entry.path + ")");
    // The name and extra lengths are taken from the local header because its extra field can
    // differ in length from the one in the central directory.
    std::uint64_t offset = entry.localHeader + 30 + le16(local + 26) + le16(local + 28);
    if (offset + entry.compressedSize > fileSize)
        fail("the archive is damaged (" + entry.path + " ends early)");

    std::uint64_t produced = 0;
    std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
    const auto emit = [&](const unsigned char *data, std::size_t size) {
        produced += size;
        // Checked before the bytes are passed on, so the sink never receives more than the
        // recorded size, however far the data would inflate.
        if (produced > entry.size)
            fail("the archive is damaged (" + entry.path + " is larger than recorded)");
        crc = std::uint32_t(crc32(crc, data, uInt(size)));
        sink(data, size);
    };

    std::vector<unsigned char> in(1 << 16);
    std::vector<unsigned char> out(1 << 16);
    std::uint64_t left = entry.compressedSize;
    z_stream z{};
    // Negative window bits select raw deflate data, as zip stores it, without a zlib header.
    if (entry.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        fail("cannot inflate");
    // Stored data has no end marker, so it counts as ended from the start; deflated data must
    // reach Z_STREAM_END.
    bool ended = entry.method != 8;
    // Reading, emitting and the sink can all throw, and zlib's state has to be released before the
    // exception goes on.
    try {
        while (left > 0) {
            const std::size_t chunk = std::size_t(std::min<std::uint64_t>(left, in.size()));
            readAt(fd, offset, in.data(), chunk);
            offset += chunk;
            left -= chunk;
            if (entry.method == 0) {
                emit(in.data(), chunk);
                continue;
            }
            z.next_in = in.data();
            z.avail_in = uInt(chunk);
            while (z.avail_in > 0 && !ended) {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                const int status = inflate(&z, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END)
                    fail("the archive is damaged (" + entry.path + " does not inflate)");
                emit(out.data(), out.size() - z.avail_out);
                ended = status == Z_STREAM_END;
            }
        }
    } catch (...) {
        if (entry.method == 8)
            inflateEnd(&z);
        throw;
    }
    if (entry.method == 8)
        inflateEnd(&z);
    // The sink already has the data when this fails, so a file whose checksum is wrong has been
    // written by the time the exception leaves.
    if (!ended || produced != entry.size || crc != entry.crc)
        fail("the archive is damaged (" + entry.path + " fails its check)");
}

// Creates the folders one level at a time: "a/b" makes root/a and then root/a/b. The root itself
// must exist, and an empty relative path does nothing.
void makeDirs(const std::string &root, const std::string &relative)
{
    std::string path = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        path += '/';
        path.append(relative, start, end - start);
        struct stat info {};
        // lstat() does not follow links, so a link standing where a folder belongs is refused and
        // not entered.
        if (::lstat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                fail("cannot create the folder " + path + ": something else is there");
        } else if (::mkdir(path.c_str(), 0755) != 0) {
            fail("cannot create the folder " + path + ": " + std::strerror(errno));
        }
        start = end + 1;
    }
}

// "a/b.txt" gives "a"; a name without a slash gives an empty string, for which makeDirs() has
// nothing to do.
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

void extractZip(const std::string &zipPath, const std::string &destination)
{
    Fd fd(::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fail("cannot open " + zipPath + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail("cannot read " + zipPath);
    const auto fileSize = std::uint64_t(info.st_size);
    const std::vector<Entry> entries = readDirectory(fd.get(), fileSize);

    // Every link is checked before anything is written.
    for (const Entry &entry : entries)
        if (entry.isLink && entry.size > 4096)
            fail("the link " + entry.path + " is too long");

    // Links wait here until every file is written, so no file or folder of the archive can be
    // created through one of its own links.
    std::vector<std::pair<std::string, std::string>> links;
    for (const Entry &entry : entries) {
        if (entry.isDir) {
            makeDirs(destination, entry.path);
            continue;
        }
        makeDirs(destination, parentOf(entry.path));
        if (entry.isLink) {
            std::string target;
            readEntry(fd.get(), fileSize, entry, [&](const unsigned char *data, std::size_t size) {
                target.append(reinterpret_cast<const char *>(data), size);
            });
            // A link is bounded by the top folder it is in (the bundle), not by the
            // destination: a bundle's link into its neighbours would pass its checks.
            const std::size_t slash = entry.path.find('/');
            // For "App/Contents/x" the check sees "Contents/x", which leaves room for one leading
            // ".." and no more. A link at the top level has no folder to bound it and is refused.
            if (slash == std::string::npos || !symlinkTargetStaysInside(entry.path.substr(slash + 1), target))
                fail("refusing the link " + entry.path + " -> " + target +
                     ", which points outside its top folder");
            links.emplace_back(entry.path, target);
            continue;
        }
        const std::string path = destination + "/" + entry.path;
        // O_EXCL makes an existing file an error, so nothing is overwritten and a second entry
        // with the same path fails.
        Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode));
        if (out.get() < 0)
            fail("cannot create " + path + ": " + std::strerror(errno));
        readEntry(fd.get(), fileSize, entry, [&](const unsigned char *data, std::size_t size) {
            writeAll(out.get(), data, size, path);
        });
        // fchmod() sets the exact mode, since open() applies the umask. Closing by hand reveals
        // late write errors, and release() keeps the destructor from closing the descriptor again.
        if (::fchmod(out.get(), entry.mode) != 0 || ::close(out.release()) != 0)
            fail("cannot write " + path + ": " + std::strerror(errno));
    }
    for (const auto &[path, target] : links) {
        const std::string where = destination + "/" + path;
        // symlink() fails if the path is already taken, so a link cannot replace a file that was
        // unpacked before it.
        if (::symlink(target.c_str(), where.c_str()) != 0)
            fail("cannot create the link " + where + ": " + std::strerror(errno));
    }
}

} // namespace quorvel::standins
