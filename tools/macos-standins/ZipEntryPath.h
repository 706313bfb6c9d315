#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::standins {

// Where an archive entry may land inside the folder it is unpacked into. Entry names
// are relative paths with "/" between components; none may climb out of the folder.
//
// Returns the entry's path inside the folder with "." and empty components dropped,
// or none when the name is empty, absolute, holds a NUL or a ".." component.
std::optional<std::string> safeEntryPath(std::string_view name);

// Whether a symbolic link stored at `entryPath` (as safeEntryPath returns it) may point
// at `target`. The target must be relative and non-empty, and ".." may only lead it and
// may not climb above the folder: "../lib/x" is fine one folder down, "a/../.." is not.
// A ".." after another component could pass through a link and end up anywhere, so it
// is refused even where it would stay inside on paper.
bool symlinkTargetStaysInside(std::string_view entryPath, std::string_view target);

} // namespace quorvel::standins
