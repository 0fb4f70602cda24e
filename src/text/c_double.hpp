#pragma once
// strtod in the C locale, whatever the process locale (which may use a
// decimal comma), for literals whose grammar the caller has checked or
// checks by the count of bytes read.
#include <cstddef>
#include <string_view>

namespace quarnelite::text {

struct CDouble {
  double value;      // the nearest double; beyond the double range ±inf
  std::size_t used;  // bytes read from the literal's start
  bool overflow;     // the magnitude was beyond the double range
};

CDouble c_double(std::string_view literal);

}  // namespace quarnelite::text
