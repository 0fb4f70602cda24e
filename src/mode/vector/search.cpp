#include "mode/vector/search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "error/try.hpp"
#include "format/number.hpp"
#include "mode/vector/operator.hpp"
#include "numeric/constants.hpp"
#include "numeric/saturate.hpp"
#include "pool/memory.hpp"
#include "pool/pool.hpp"
#include "units/units.hpp"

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
  const std::size_t limit = pool::available_memory();
  if (bytes <= static_cast<double>(limit)) return {};
  return error::invalid("mode count", std::to_string(count) + " modes of " + std::to_string(n) +
                                          " unknowns need a Krylov space of " + std::to_string(m) +
                                          " vectors, more than the " + std::to_string(limit) +
                                          " bytes of memory this machine has");
}

// The Krylov space of a sweep's later wavelengths holds this many vectors
// more than twice the count.
constexpr std::size_t kSweepSpace = 8;

// A sweep solves its wavelengths in runs of this many, each run from a fresh
// start and its own analysis, the runs in parallel: a fixed length, so the
// modes never depend on the thread count. Longer runs would save a fresh
// start (about 40% more solves than a started one) per run but leave
// threads idle; 101 wavelengths make 8 runs.
constexpr std::size_t kSweepRun = 13;

// The memory one run holds at once, per unknown: the LU's factors and the
// Krylov space, as the modes job budgets a cross-section.
constexpr double kSweepBytesPerUnknown = 6000.0;

// The start vector for the wavelength w.back() from the modes found at the
// wavelengths before it (modes[j] at w[j], at most three of them): the sum
// over the modes of their values extrapolated along the wavelength by the
// polynomial through those points (Lagrange), each mode scaled to its
// largest value 1 already, so that every one weighs in and the phases line
// up. With three points it lies closer to the modes sought than the last
// wavelength's own by about the cube of the step, and a Krylov space of
// 2 count + 8 converges in its first cycle. Only the trailing points whose
// mode counts equal the last one's and whose wavelengths differ take part.
std::vector<Complex> extrapolated_start(std::span<const std::vector<VectorMode>> modes, std::span<const double> w,
                                        std::span<const Unknown> list) {
  const std::size_t last = modes.size() - 1;
  std::size_t from = last;
  while (from > 0 && modes[from - 1].size() == modes[last].size() &&
         std::ranges::none_of(w.subspan(from, modes.size() - from), [&](double x) { return x == w[from - 1]; }))
    --from;
  std::vector<Complex> start(list.size(), Complex(0.0));
  const double target = w[modes.size()];
  for (std::size_t j = from; j <= last; ++j) {
    double weight = 1.0;
    for (std::size_t l = from; l <= last; ++l)
      if (l != j) weight *= (target - w[l]) / (w[j] - w[l]);
    for (const VectorMode& mode : modes[j]) {
      const auto v = mode.to_unknowns(list);
      for (std::size_t q = 0; q < v.size(); ++q) start[q] += weight * v[q];
    }
  }
  return start;
}

// The positions [x, y, 0] of the unknowns' nodes, for the LU's ordering.
std::vector<std::array<double, 3>> positions(const CrossSection& cs, std::span<const Unknown> list) {
  std::vector<std::array<double, 3>> points;
  points.reserve(list.size());
  for (const auto& [c, node] : list) points.push_back({cs.x()[node / cs.ny()], cs.y()[node % cs.ny()], 0.0});
  return points;
}

Status check_request(const CrossSection& cs, std::size_t count, std::optional<double> near) {
  if (count == 0) return error::invalid("mode count", "must be at least 1");
  if (near && !std::isfinite(*near))
    return error::invalid("mode search", "the effective index to look near must be finite, got " +
                                             format::shortest(*near));
  return check_krylov_memory(cs.unknowns(), count);
}

// The Krylov-Schur solve of both count searches: the count eigenpairs
// nearest k0^2 n^2, n the near index or the highest index.
Solve nearest_solve(const CrossSection& cs, double k0, std::size_t count, std::optional<double> near,
                    const Stop& stop, std::span<const Complex> start, eigen::AnalysisCache* cache,
                    std::optional<std::size_t> subspace = std::nullopt) {
  const double n = near ? *near : highest_index(cs);
  const Complex sigma = k0 * k0 * (n * n);
  return [&cs, sigma, count, &stop, start, cache, subspace](std::size_t size, std::span<const eigen::Triplet> triplets,
                                                  std::span<const Unknown> list)
             -> Result<std::optional<std::vector<eigen::Pair>>> {
    const auto points = positions(cs, list);
    eigen::Options options;
    options.subspace = subspace;
    options.start = start;
    options.factoring = {std::span<const std::array<double, 3>>(points), cache};
    auto solved = eigen::krylov_schur(size, triplets, count, sigma, 1e-9, stop, options);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (!*solved) return std::nullopt;
    return std::move((*solved)->pairs);
  };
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
  QUARNELITE_RETURN_IF_ERROR(check_finite(cs, list, triplets));
  QUARNELITE_ASSIGN_OR_RETURN(const auto pairs, solve(list.size(), triplets, list));
  if (!pairs) return std::nullopt;
  std::vector<VectorMode> modes;
  modes.reserve(pairs->size());
  for (const eigen::Pair& p : *pairs) modes.push_back(VectorMode::from_unknowns(cs, list, p.vector, p.value, k0));
  return modes;
}

Result<std::optional<std::vector<VectorMode>>> modes_until(const CrossSection& cs, double wavelength_um,
                                                           std::size_t count, std::optional<double> near,
                                                           const Stop& stop) {
  QUARNELITE_RETURN_IF_ERROR(check_request(cs, count, near));
  const double k0 = numeric::two_pi / wavelength_um;
  return modes_in_until(cs, k0, nearest_solve(cs, k0, count, near, stop, {}, nullptr));
}

Result<std::optional<std::vector<std::vector<VectorMode>>>> sweep_until(const CrossSection& cs,
                                                                        std::span<const double> wavelengths_um,
                                                                        std::size_t count, std::optional<double> near,
                                                                        const Stop& stop) {
  QUARNELITE_RETURN_IF_ERROR(check_request(cs, count, near));
  for (const double w : wavelengths_um)
    QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(w));
  const auto list = unknowns(cs);
  const std::size_t total = wavelengths_um.size();
  const std::size_t runs = (total + kSweepRun - 1) / kSweepRun;
  std::vector<std::vector<VectorMode>> out(total);
  // Each run's outcome: an error, a stop, or its modes written into out.
  std::vector<Status> failed(runs);
  std::vector<char> stopped(runs, 0);
  const auto solve_run = [&](std::size_t r) {
    eigen::AnalysisCache cache;
    std::vector<Complex> start;
    const std::size_t first = r * kSweepRun;
    for (std::size_t i = first; i < std::min(total, (r + 1) * kSweepRun); ++i) {
      const double k0 = numeric::two_pi / wavelengths_um[i];
      if (i > first) {
        const std::size_t from = std::max(first, i - std::min<std::size_t>(3, i));
        start = extrapolated_start(std::span(out).subspan(from, i - from), wavelengths_um.subspan(from, i - from + 1),
                                   list);
      }
      // From a run's second wavelength on the start vector already holds the
      // modes sought, so a smaller Krylov space converges as well, at a
      // fraction of the solves and of the orthogonalisation.
      const std::optional<std::size_t> subspace =
          start.empty() ? std::nullopt : std::optional<std::size_t>(kSweepSpace + 2 * count);
      auto modes = modes_in_until(cs, k0, nearest_solve(cs, k0, count, near, stop, start, &cache, subspace));
      if (!modes) {
        failed[r] = std::unexpected(std::move(modes.error()));
        return;
      }
      if (!*modes) {
        stopped[r] = 1;
        return;
      }
      out[i] = std::move(**modes);
    }
  };
  // Runs side by side as far as the memory holds their factors and Krylov
  // spaces; the runs themselves never depend on how many go at once.
  const double per_run = kSweepBytesPerUnknown * static_cast<double>(std::max<std::size_t>(list.size(), 1));
  const auto fit = numeric::saturating_cast<std::size_t>(
      std::floor(0.5 * static_cast<double>(pool::available_memory()) / per_run));
  const std::size_t width = std::max<std::size_t>(1, std::min(pool::threads(), fit));
  if (width >= pool::threads()) {
    pool::for_each(runs, solve_run);
  } else {
    for (std::size_t first = 0; first < runs; first += width)
      pool::for_each(std::min(width, runs - first), [&](std::size_t j) { solve_run(first + j); });
  }
  for (std::size_t r = 0; r < runs; ++r) {
    if (!failed[r]) return std::unexpected(std::move(failed[r].error()));
    if (stopped[r]) return std::nullopt;
  }
  return out;
}

Result<std::optional<ModesAbove>> modes_above_until(const CrossSection& cs, double wavelength_um, double threshold,
                                                    const region::SearchOptions& options, const Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto region, region::Region::above(threshold, highest_index(cs)));
  const double k0 = numeric::two_pi / wavelength_um;
  ModesAbove report;
  const auto search = [&](std::size_t size, std::span<const eigen::Triplet> triplets,
                          std::span<const Unknown> list) -> Result<std::optional<std::vector<eigen::Pair>>> {
    const auto points = positions(cs, list);
    QUARNELITE_ASSIGN_OR_RETURN(auto found, region::search(size, triplets, points, region, k0, options, stop));
    if (!found) return std::nullopt;
    report.residuals = std::move(found->residuals);
    report.estimate = found->estimate;
    report.rank = found->rank;
    report.passes = found->passes;
    return std::move(found->pairs);
  };
  QUARNELITE_ASSIGN_OR_RETURN(auto modes, modes_in_until(cs, k0, search));
  if (!modes) return std::nullopt;
  report.modes = std::move(*modes);
  return report;
}

}  // namespace quarnelite::mode::vector
