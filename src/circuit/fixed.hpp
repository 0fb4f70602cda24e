#pragma once
// A component with a constant S-matrix (a terminator, a measured-once block).
#include <string>
#include <vector>

#include "circuit/component.hpp"

namespace quarnelite::circuit {

class Fixed final : public Component {
 public:
  // One name per port of `s`, else "invalid S-matrix: has {n} ports, but {k}
  // names". Port names are checked when a netlist adds the component.
  static Result<Fixed> make(std::string kind, std::span<const std::string> names, SMatrix s);

  std::string debug() const override;
  std::string_view kind() const override { return kind_; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return {}; }
  // A copy of the matrix, whatever the values and the wavelength.
  Result<SMatrix> s_matrix(std::span<const double> values, units::Wavelength wavelength) const override;
  Provenance provenance() const override;
  // Exact symmetry, no tolerance.
  bool reciprocal() const override { return s_.reciprocity_error() == 0.0; }
  bool wavelength_independent() const override { return true; }

  const SMatrix& s() const noexcept { return s_; }

 private:
  Fixed(std::string kind, std::vector<Port> ports, SMatrix s)
      : kind_(std::move(kind)), ports_(std::move(ports)), s_(std::move(s)) {}
  std::string kind_;
  std::vector<Port> ports_;
  SMatrix s_;
};

}  // namespace quarnelite::circuit
