#pragma once
// Standard Base64 (RFC 4648, "+" and "/", padded with "=").
#include <cstdint>
#include <span>
#include <string>

namespace quarnelite::format {

// 4 ceil(n/3) characters for n bytes.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace quarnelite::format
