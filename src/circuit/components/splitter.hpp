#pragma once
// The ideal Y-branch: the stem o1 splits its power equally between the arms
// o2 and o3, which do not couple to each other.
#include "circuit/components/closed_form.hpp"

namespace quarnelite::circuit::components::splitter {

class YBranch final : public ClosedForm {
 public:
  // Parameter "excess_loss" (dB, 0, 0..10).
  YBranch();
  Provenance provenance() const override;
  // s = 0.7071067811865476 exp(-0.11512925464970229 x) stem to each arm.
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;
  bool wavelength_independent() const override { return true; }
};

}  // namespace quarnelite::circuit::components::splitter
