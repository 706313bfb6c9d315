#pragma once

#include <string>

namespace quorvel::standins {

// Unpacks the zip file at `zipPath` into the existing folder `destination`: stored and
// deflated entries, folders, Unix modes and symbolic links. Throws std::runtime_error
// naming the first problem: an entry that would land outside `destination`, a link
// pointing outside the top folder that holds it (or a link at the top), a damaged
// archive or a file that already exists. Links are made
// after every other entry, so no entry is ever written through one.
void extractZip(const std::string &zipPath, const std::string &destination);

} // namespace quorvel::standins
