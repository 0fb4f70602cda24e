#pragma once
#include <gtest/gtest.h>

#include <string>

#include "compact/touchstone.hpp"

namespace quarnelite::compact::touchstone::testing {

// "what: reason" of a failed parse, or "ok".
inline std::string failure(const Result<Touchstone>& r) {
  if (r) return "ok";
  if (const auto* p = r.error().get_if<error::Parse>()) return p->what + ": " + p->reason;
  return r.error().message();
}

inline Result<Touchstone> parse(std::string_view text, std::optional<std::uint64_t> ports = std::nullopt) {
  return Touchstone::parse_named(text, ports, "t");
}

// A file of tests/compact/fixtures, found from the source tree the build
// was configured from (a definition of tests.cmake), wherever the program runs.
inline std::string fixture(const std::string& name) {
  return std::string(QUARNELITE_TEST_SOURCE_DIR) + "/tests/compact/fixtures/" + name;
}

}  // namespace quarnelite::compact::touchstone::testing
