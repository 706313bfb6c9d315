#pragma once

#include <string>

namespace quorvel::standins {

// The signature of a bundle where the platform's code signing is not available: a list
// of the SHA-256 digest of every file and link in the bundle, kept in
// Contents/_CodeSignature/CodeResources. It proves that nothing was changed, added or
// removed since the list was recorded; it proves nothing about who recorded it (the
// signed manifest's checksum of the zip does that).
inline constexpr const char *digestRecordPath = "Contents/_CodeSignature/CodeResources";

// Writes the record for the bundle at `bundle`, replacing an earlier one. A link whose
// target leaves the bundle is refused (std::runtime_error), here and in checkDigests.
void recordDigests(const std::string &bundle);

// Empty when the bundle matches its record, else the first difference.
std::string checkDigests(const std::string &bundle);

} // namespace quorvel::standins
