/*
 * Decides by text alone, without looking at the file system, where an archive entry may land and
 * where a link may point. Both checks split on "/" with the same helper and skip empty and "."
 * pieces, so "a//./b" counts as two components. The link check counts the components of its entry
 * path but does not look for ".." there, so that path must have passed the first check.
 */
#include "ZipEntryPath.h"

#include <vector>

namespace quorvel::standins {

namespace {

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // With <= a trailing slash still yields a last, empty piece.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

} // namespace

std::optional<std::string> safeEntryPath(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string path;
    for (const std::string_view part : components(name)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        if (!path.empty())
            path += '/';
        path += part;
    }
    if (path.empty())
        return std::nullopt;
    return path;
}

bool symlinkTargetStaysInside(std::string_view entryPath, std::string_view target)
{
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos)
        return false;
    // Folders above the link, inside the unpacked folder.
    std::size_t depth = 0;
    for (const std::string_view part : components(entryPath))
        if (!part.empty() && part != ".")
            ++depth;
    if (depth == 0)
        return false;
    // The link's own name is no folder: "a/b/link" has depth 2, so two leading ".." are allowed.
    --depth;

    bool leading = true;
    std::size_t climbed = 0;
    for (const std::string_view part : components(target)) {
        if (part == "..") {
            if (!leading || ++climbed > depth)
                return false;
            continue;
        }
        if (!part.empty() && part != ".")
            leading = false;
    }
    return true;
}

} // namespace quorvel::standins
