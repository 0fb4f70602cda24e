/*
 * Builds the Y-branch closed form, whose single dual parameter, a dB excess loss, sets one
 * stem-to-arm amplitude at all four positions.
 */
#include "circuit/components/splitter.hpp"

namespace quarnelite::circuit::components::splitter {

YBranch::YBranch()
    : ClosedForm("Y-branch", circuit::ports(std::vector<std::string>{"o1", "o2", "o3"}),
                 {Parameter{"excess_loss", "dB", 0.0, 0.0, 10.0}}) {}

Provenance YBranch::provenance() const {
  return Provenance{Fidelity::Analytic, "an ideal Y-branch: the stem's power split equally between the arms, with an "
                                        "excess loss",
                    0.0, std::nullopt};
}

Entries YBranch::entries(std::span<const Dual> v, units::Wavelength) const {
  // Half the power per arm, reduced by the loss: 3 dB gives s ≈ 0.501.
  const Dual s = 0.7071067811865476 * dual::exp(-0.11512925464970229 * v[0]);
  return {{1, 0, s}, {0, 1, s}, {2, 0, s}, {0, 2, s}};
}

}  // namespace quarnelite::circuit::components::splitter
