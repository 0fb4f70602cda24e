/*
 * Parses a double with strtod_l in a C locale made once, so the decimal point is read whatever the
 * process locale is.
 */
#include "text/c_double.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace quarnelite::text {

CDouble c_double(std::string_view literal) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string text(literal);
  errno = 0;
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, c_locale);
  // ERANGE with a finite value is underflow, not overflow.
  return CDouble{value, static_cast<std::size_t>(end - text.c_str()), errno == ERANGE && std::isinf(value)};
}

}  // namespace quarnelite::text
