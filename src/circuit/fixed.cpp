/*
 * Wraps one constant S-matrix as a component: make checks that the names match the matrix's port
 * count, and every later s_matrix call returns that stored matrix.
 */
#include "circuit/fixed.hpp"

#include <fmt/format.h>

namespace quarnelite::circuit {

Result<Fixed> Fixed::make(std::string kind, std::span<const std::string> names, SMatrix s) {
  if (names.size() != s.n())
    return error::invalid("S-matrix", fmt::format("has {} ports, but {} names", s.n(), names.size()));
  return Fixed(std::move(kind), circuit::ports(names), std::move(s));
}

std::string Fixed::debug() const {
  std::string out = "Fixed { kind: \"" + kind_ + "\", ports: [";
  for (std::size_t i = 0; i < ports_.size(); ++i) out += (i ? ", " : "") + ports_[i].debug();
  return out + "], s: " + s_.debug() + " }";
}

// Parameter values and wavelength are ignored, since the matrix was settled when make built the
// component.
Result<SMatrix> Fixed::s_matrix(std::span<const double>, units::Wavelength) const { return s_; }

Provenance Fixed::provenance() const { return Provenance{Fidelity::Analytic, "a fixed S-matrix", 0.0, std::nullopt}; }

}  // namespace quarnelite::circuit
