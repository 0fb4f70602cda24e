#pragma once
// Physical units. Lengths are micrometres, frequencies natural units c/um
// (the reciprocal of a vacuum wavelength in um).
#include <string>
#include <utility>

#include "error/error.hpp"

namespace quarnelite::units {

// True for positive finite doubles, subnormals included; decided on the bits
// (sign clear, and a normal exponent or a non-zero subnormal mantissa).
bool positive_finite(double x) noexcept;

// A vacuum wavelength in um; always positive and finite.
class Wavelength {
 public:
  // Refuses zero, negatives, -0, infinities and NaN:
  // "invalid wavelength: must be positive and finite, got {} um".
  static Result<Wavelength> um(double value);
  double value() const noexcept { return value_; }
  std::string debug() const;  // "Wavelength(1.55)"
  bool operator==(const Wavelength&) const = default;
  auto operator<=>(const Wavelength&) const = default;

 private:
  explicit Wavelength(double value) : value_(value) {}
  double value_;
};

// A frequency in c/um; always positive and finite.
class Frequency {
 public:
  // "invalid frequency: must be positive and finite, got {} c/um".
  static Result<Frequency> natural(double value);
  double value() const noexcept { return value_; }
  std::string message() const;  // "{} c/um"
  std::string debug() const;    // "Frequency(0.5)"
  bool operator==(const Frequency&) const = default;
  auto operator<=>(const Frequency&) const = default;

 private:
  explicit Frequency(double value) : value_(value) {}
  double value_;
};

// A length in um as shown in messages ("{} um"); no check of its own.
struct Length {
  double value;
  std::string message() const;
};

// "{} um" for a wavelength, as circuit messages show it.
std::string message(Wavelength w);
// "(Wavelength(1.5), Wavelength(1.6))".
std::string debug(const std::pair<Wavelength, Wavelength>& pair);

}  // namespace quarnelite::units
