#pragma once
// Full-vector mode searches on a cross-section: a count of modes nearest a
// shift (shift-invert Krylov-Schur), or every mode whose effective index lies
// above a threshold (contour integral over a region). Both poll a stop
// predicate and answer none when it fires; a stop is no error.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "error/error.hpp"
#include "mode/region.hpp"
#include "mode/vector/cross_section.hpp"
#include "mode/vector/numbering.hpp"
#include "mode/vector/vector_mode.hpp"

namespace quarnelite::mode::vector {

using Stop = std::function<bool()>;

// max(1, max over cells of sqrt(max(Re xx, Re yy))), NaN roots passed over.
double highest_index(const CrossSection& cs);

// The eigen-solve a search hands to modes_in_until: the number of unknowns,
// the matrix and the unknown list give the pairs, or none when stopped.
using Solve = std::function<Result<std::optional<std::vector<eigen::Pair>>>(
    std::size_t n, std::span<const eigen::Triplet> triplets, std::span<const Unknown> unknowns)>;

// The step both searches share: the unknown list, the matrix at k0^2
// (refused when not finite, see check_finite), the solve, and each pair
// turned into a mode (VectorMode::from_unknowns) in the solve's order.
Result<std::optional<std::vector<VectorMode>>> modes_in_until(const CrossSection& cs, double k0, const Solve& solve);

// The min(count, unknowns) modes whose beta^2 lie nearest k0^2 n^2, nearest
// first, n the near index or else highest_index; Krylov-Schur with tolerance
// 1e-9. Errors, in this order: invalid "mode count" "must be at least 1";
// invalid "mode search" "the effective index to look near must be finite,
// got {}"; invalid "mode count" when the Krylov space for that count cannot
// fit in this machine's memory; the matrix's and the eigensolver's errors.
// Precondition: wavelength_um positive and finite (callers check it).
Result<std::optional<std::vector<VectorMode>>> modes_until(const CrossSection& cs, double wavelength_um,
                                                           std::size_t count, std::optional<double> near,
                                                           const Stop& stop);

// The modes of one cross-section at each wavelength, as modes_until gives
// them (same count, shift rule and tolerance), in runs of 13 consecutive
// wavelengths solved side by side on the pool (as many at once as the
// memory holds, at 6000 bytes per unknown each). A run shares work: one
// symbolic analysis of the shifted operator serves its wavelengths (made
// again only when the operator's pattern changes, as exact zeros come and
// go), and each solve after its first starts from the modes of up to three
// wavelengths before it, extrapolated along the wavelength. The result does
// not depend on the thread count. `stop` may be
// polled from several threads at once. None when it answered true (no
// partial list).
// Errors: those of modes_until, checked once before the first solve, and an
// invalid "wavelength" for one not positive and finite, before any solve.
Result<std::optional<std::vector<std::vector<VectorMode>>>> sweep_until(const CrossSection& cs,
                                                                        std::span<const double> wavelengths_um,
                                                                        std::size_t count, std::optional<double> near,
                                                                        const Stop& stop);

struct ModesAbove {
  std::vector<VectorMode> modes;  // by Re n_eff descending, ties by Im n_eff descending
  std::vector<double> residuals;  // the contour solver's, same order
  double estimate = 0.0;          // estimated eigenvalue count in the region
  std::size_t rank = 0;
  std::size_t passes = 0;
};

// Every mode whose effective index lies in Region::above(threshold,
// highest_index), found by region::search with the node positions
// [x, y, 0] of the unknowns. Errors of the region, the matrix and the search
// pass unchanged.
Result<std::optional<ModesAbove>> modes_above_until(const CrossSection& cs, double wavelength_um, double threshold,
                                                    const region::SearchOptions& options, const Stop& stop);

}  // namespace quarnelite::mode::vector
