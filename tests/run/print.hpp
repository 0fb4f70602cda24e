#pragma once
// Readable gtest output for errors.
#include <ostream>

#include "error/error.hpp"

namespace quarnelite::error {
inline void PrintTo(const Error& e, std::ostream* os) { *os << e.debug(); }
}  // namespace quarnelite::error
