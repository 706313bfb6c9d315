// The zip-entry path check: whatever it lets through stays inside the folder, resolved
// the way the file system would, links included.
#include "ZipEntryPath.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel::standins;

namespace {

std::vector<std::string> parts(const std::string &path)
{
    std::vector<std::string> out;
    std::string part;
    for (const char c : path + '/') {
        if (c != '/') {
            part += c;
            continue;
        }
        out.push_back(part);
        part.clear();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte splits the input into the entry name and a link target.
    if (size == 0)
        return 0;
    const std::size_t split = std::min<std::size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char *>(data + 1), split);
    const std::string target(reinterpret_cast<const char *>(data + 1 + split), size - 1 - split);

    const auto path = safeEntryPath(name);
    if (!path)
        return 0;
    const std::vector<std::string> entry = parts(*path);
    for (const std::string &part : entry)
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            std::abort();

    if (!symlinkTargetStaysInside(*path, target))
        return 0;
    if (target.empty() || target[0] == '/')
        std::abort();
    // Walk from the link's folder; a ".." is allowed only before any other component and
    // never above the top.
    int depth = int(entry.size()) - 1;
    bool descended = false;
    for (const std::string &part : parts(target)) {
        if (part == "..") {
            if (descended || --depth < 0)
                std::abort();
        } else if (!part.empty() && part != ".") {
            descended = true;
            ++depth;
        }
    }
    return 0;
}
