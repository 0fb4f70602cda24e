#pragma once
// The facade's slab modes: the guided modes of a three-layer slab as plain
// records, each sampled at the caller's positions.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::facade {

// One guided slab mode. The field is the transverse E (TE) or H (TM) with the
// core on 0 ≤ x ≤ thickness, 1 at x = 0 for TE; it is not normalised further.
struct SlabMode {
  std::string polarization;    // "te" or "tm", as asked for
  std::size_t order;           // 0 for the fundamental
  double effective_index;
  std::vector<double> x_um;    // a copy of the caller's positions
  std::vector<double> field;   // one value per position
};

// Checks in this order: the polarization ("te" or "tm" in any ASCII case;
// invalid "polarization" otherwise), the slab (invalid "slab"), the wavelength
// (invalid "wavelength", positive and finite), then that the modes and their
// samples fit in `max_listed_values` (invalid "slab"). Returns every guided mode,
// fundamental first; none is no error. Pure; any thread.
inline constexpr double max_listed_values = 1e8;

Result<std::vector<SlabMode>> slab_modes(double below, double core, double above, double thickness_um,
                                         std::string_view polarization, double wavelength_um,
                                         std::span<const double> x_um);

}  // namespace quarnelite::facade
