#include "mode/vector/search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "format/number.hpp"
#include "mode/vector/operator.hpp"
#include "pool/memory.hpp"

namespace quarnelite::mode::vector {
namespace {

// Krylov-Schur holds about 2(m+1) basis vectors of n values during a restart
// and a few dense squares of side m + 1, m = min(n, max(2k' + 20, 40)) for
// k' = min(count, n). A count whose space cannot fit in memory would fail
// deep inside an allocation: refuse it up front.
Status check_krylov_memory(std::size_t n, std::size_t count) {
  const std::size_t k = std::min(count, n);
  const std::size_t m = std::min(n, std::max(k > (SIZE_MAX - 20) / 2 ? SIZE_MAX : 2 * k + 20, std::size_t{40}));
  const double bytes = static_cast<double>(sizeof(Complex)) *
                       (2.0 * (static_cast<double>(m) + 1.0) * static_cast<double>(n) +
                        4.0 * (static_cast<double>(m) + 1.0) * (static_cast<double>(m) + 1.0));
  const std::size_t limit = pool::physical_memory();
  if (bytes <= static_cast<double>(limit)) return {};
  return error::invalid("mode count", std::to_string(count) + " modes of " + std::to_string(n) +
                                          " unknowns need a Krylov space of " + std::to_string(m) +
                                          " vectors, more than the " + std::to_string(limit) +
                                          " bytes of memory this machine has");
}

}  // namespace

double highest_index(const CrossSection& cs) {
  double best = 1.0;
  for (const Permittivity& p : cs.cells()) {
    const double n = std::sqrt(std::max(p.xx.real(), p.yy.real()));
    if (n > best) best = n;  // NaN passed over
  }
  return best;
}

Result<std::optional<std::vector<VectorMode>>> modes_in_until(const CrossSection& cs, double k0, const Solve& solve) {
  const auto list = unknowns(cs);
  const auto triplets = assemble(cs, k0 * k0);
  if (auto finite = check_finite(cs, list, triplets); !finite) return std::unexpected(std::move(finite.error()));
  auto pairs = solve(list.size(), triplets, list);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  if (!*pairs) return std::nullopt;
  std::vector<VectorMode> modes;
  modes.reserve((*pairs)->size());
  for (const eigen::Pair& p : **pairs) modes.push_back(VectorMode::from_unknowns(cs, list, p.vector, p.value, k0));
  return modes;
}

Result<std::optional<std::vector<VectorMode>>> modes_until(const CrossSection& cs, double wavelength_um,
                                                           std::size_t count, std::optional<double> near,
                                                           const Stop& stop) {
  if (count == 0) return error::invalid("mode count", "must be at least 1");
  if (near && !std::isfinite(*near))
    return error::invalid("mode search", "the effective index to look near must be finite, got " +
                                             format::shortest(*near));
  if (auto fits = check_krylov_memory(cs.unknowns(), count); !fits) return std::unexpected(std::move(fits.error()));
  const double k0 = 2.0 * std::numbers::pi / wavelength_um;
  const double n = near ? *near : highest_index(cs);
  const Complex sigma = k0 * k0 * (n * n);
  return modes_in_until(cs, k0, [&](std::size_t size, std::span<const eigen::Triplet> triplets, std::span<const Unknown>)
                                    -> Result<std::optional<std::vector<eigen::Pair>>> {
    auto solved = eigen::krylov_schur(size, triplets, count, std::nullopt, sigma, 1e-9, stop);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (!*solved) return std::nullopt;
    return std::move((*solved)->pairs);
  });
}

Result<std::optional<ModesAbove>> modes_above_until(const CrossSection& cs, double wavelength_um, double threshold,
                                                    const region::SearchOptions& options, const Stop& stop) {
  auto region = region::Region::above(threshold, highest_index(cs));
  if (!region) return std::unexpected(std::move(region.error()));
  const double k0 = 2.0 * std::numbers::pi / wavelength_um;
  ModesAbove report;
  auto modes = modes_in_until(cs, k0, [&](std::size_t size, std::span<const eigen::Triplet> triplets,
                                          std::span<const Unknown> list)
                                          -> Result<std::optional<std::vector<eigen::Pair>>> {
    std::vector<std::array<double, 3>> points;
    points.reserve(list.size());
    for (const auto& [c, node] : list) points.push_back({cs.x()[node / cs.ny()], cs.y()[node % cs.ny()], 0.0});
    auto found = region::search(size, triplets, points, *region, k0, options, stop);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    report.residuals = std::move((*found)->residuals);
    report.estimate = (*found)->estimate;
    report.rank = (*found)->rank;
    report.passes = (*found)->passes;
    return std::move((*found)->pairs);
  });
  if (!modes) return std::unexpected(std::move(modes.error()));
  if (!*modes) return std::nullopt;
  report.modes = std::move(**modes);
  return report;
}

}  // namespace quarnelite::mode::vector
