#pragma once
// Exact conversion of short decimal literals, the common case in data files.
#include <cstdint>

namespace quarnelite::text {

// Reads a decimal literal at p (an optional sign, digits with an optional
// point, an optional exponent) and returns its end with the correctly rounded
// value in `out`. Returns null when the literal is malformed or needs the
// general parser (more than 19 significant digits, a large power of ten);
// the caller then falls back to std::from_chars. Never reads past `end`.
const char* fast_decimal(const char* p, const char* end, double& out) noexcept;

}  // namespace quarnelite::text
