#pragma once
// Test support: an error as "what | reason" for invalid values, its debug
// form otherwise, so one comparison checks both parts.
#include <string>

#include "error/error.hpp"

namespace quarnelite::testing {

inline std::string reason(const error::Error& e) {
  const auto* v = e.get_if<error::InvalidValue>();
  return v ? v->what + " | " + v->reason : e.debug();
}

}  // namespace quarnelite::testing
