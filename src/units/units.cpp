/*
 * Builds checked Wavelength and Frequency values and formats them for messages and debug output.
 * Both factories pass the value through positive_finite and turn a refusal into an error naming
 * the quantity, the shortest form of the value and its unit. Because the constructors are private,
 * every instance has passed that check.
 */
#include "units/units.hpp"

#include <bit>
#include <cstdint>

#include "format/number.hpp"

namespace quarnelite::units {

bool positive_finite(double x) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto sign = bits >> 63;
  const auto exponent = (bits >> 52) & 0x7ff;
  const auto mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  // An all-ones exponent means infinity or NaN, and a set sign bit rules out negatives and -0.0.
  if (sign != 0 || exponent == 0x7ff) return false;
  // A zero exponent with a zero mantissa is +0.0, which is refused. With a non-zero mantissa it is
  // a subnormal, so 5e-324 (mantissa 1) passes.
  return exponent != 0 || mantissa != 0;
}

Result<Wavelength> Wavelength::um(double value) {
  if (!positive_finite(value))
    return error::invalid("wavelength", "must be positive and finite, got " + format::shortest(value) + " um");
  return Wavelength(value);
}

std::string Wavelength::debug() const { return "Wavelength(" + format::debug(value_) + ")"; }

Result<Frequency> Frequency::natural(double value) {
  if (!positive_finite(value))
    return error::invalid("frequency", "must be positive and finite, got " + format::shortest(value) + " c/um");
  return Frequency(value);
}

std::string Frequency::message() const { return format::shortest(value_) + " c/um"; }
std::string Frequency::debug() const { return "Frequency(" + format::debug(value_) + ")"; }

std::string Length::message() const { return format::shortest(value) + " um"; }

std::string message(Wavelength w) { return format::shortest(w.value()) + " um"; }

std::string debug(const std::pair<Wavelength, Wavelength>& pair) {
  return "(" + pair.first.debug() + ", " + pair.second.debug() + ")";
}

}  // namespace quarnelite::units
