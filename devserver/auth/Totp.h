// Time-based one-time codes: HMAC-SHA1, 30-second steps, six digits.
#pragma once

#include "model/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver::totp {

inline constexpr int period = 30;

std::int64_t stepAt(TimePoint t);
// secret: raw key bytes.
std::string code(std::string_view secret, std::int64_t step);
// The step, at most one away from now's, whose code is `code`.
std::optional<std::int64_t> matchingStep(std::string_view secret, std::string_view code, TimePoint now);
std::string otpauthUri(std::string_view username, std::string_view secret);

// RFC 4648 base32 without padding.
std::string base32(std::string_view bytes);

} // namespace quorvel::devserver::totp
