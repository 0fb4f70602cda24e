/*
 * Builds a component's spectrum, one S-matrix per wavelength, and checks its shape. `make` takes
 * the three lists over and runs `check`, which wants as many matrices as wavelengths and each
 * matrix as wide as the port list. `of` evaluates the component at every wavelength on the pool,
 * each into its own slot, then reports the lowest-index error or passes the matrices and port
 * names to `make`. `of_flat` writes each matrix straight into the caller's array and records the
 * lowest failing index under a mutex. `longest_first` gives the sample order by decreasing
 * wavelength.
 */
#include "circuit/spectrum.hpp"

#include <algorithm>
#include <compare>
#include <mutex>
#include <optional>
#include <numeric>
#include <fmt/format.h>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::circuit {

Result<Spectrum> Spectrum::make(std::vector<std::string> ports, std::vector<units::Wavelength> wavelengths,
                                std::vector<SMatrix> matrices) {
  Spectrum out{std::move(ports), std::move(wavelengths), std::move(matrices)};
  if (auto ok = out.check(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::vector<std::size_t> Spectrum::longest_first() const {
  std::vector<std::size_t> order(wavelengths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // strong_order gives doubles a total order, so every value has a fixed place, and "> 0" sorts
    // descending: wavelengths {1.3, 1.55, 1.3} give {1, 0, 2}, and the stable sort keeps 0 before
    // 2.
    return std::strong_order(wavelengths[a].value(), wavelengths[b].value()) > 0;
  });
  return order;
}

namespace {

std::unexpected<error::Error> wrong_size(std::size_t ports, std::size_t n) {
  return error::invalid("spectrum", fmt::format("has {} ports, but an S-matrix of {}", ports, n));
}

}  // namespace

Status Spectrum::check() const {
  if (wavelengths.size() != matrices.size())
    return error::invalid("spectrum", fmt::format("needs one S-matrix per wavelength: {} wavelengths, {} matrices",
                                                  wavelengths.size(), matrices.size()));
  for (const SMatrix& s : matrices)
    if (s.n() != ports.size()) return wrong_size(ports.size(), s.n());
  return {};
}

Result<Spectrum> Spectrum::of(const Component& component, std::span<const units::Wavelength> wavelengths,
                              std::span<const double> values) {
  // One slot per wavelength, filled in place: the order never depends on
  // which thread finishes first.
  std::vector<Result<SMatrix>> results(wavelengths.size());
  pool::for_each(wavelengths.size(),
                 [&](std::size_t k) { results[k] = component.s_matrix(values, wavelengths[k]); });
  std::vector<SMatrix> matrices;
  matrices.reserve(results.size());
  for (auto& r : results) {
    // Every wavelength has already run; scanning from index 0 returns the lowest failing one.
    if (!r) return std::unexpected(std::move(r.error()));
    matrices.push_back(std::move(*r));
  }
  std::vector<std::string> names;
  for (const Port& p : component.ports()) names.push_back(p.name);
  return make(std::move(names), std::vector<units::Wavelength>(wavelengths.begin(), wavelengths.end()),
              std::move(matrices));
}

}  // namespace quarnelite::circuit

namespace quarnelite::circuit {

Status Spectrum::of_flat(const Component& component, std::span<const units::Wavelength> wavelengths,
                         std::span<const double> values, std::span<SMatrix::Value> out) {
  const std::size_t n = component.ports().size();
  // With 3 wavelengths and 2 ports, `out` must hold 3 * 2 * 2 = 12 values, matrix k starting at k
  // * 4.
  if (out.size() != wavelengths.size() * n * n) panic("a flat spectrum of the wrong size");
  // The lowest failing index of each kind, whichever thread meets it.
  std::mutex lock;
  // A value of wavelengths.size() means none found; only a lower index replaces it, so the result
  // is the same whatever the thread timing.
  std::size_t failed = wavelengths.size(), misfit = wavelengths.size();
  std::optional<error::Error> failure;
  std::size_t misfit_n = 0;
  const auto one = [&](std::size_t k) {
    auto s = component.s_matrix_into(values, wavelengths[k], out.subspan(k * n * n, n * n));
    // A success whose size equals n is complete and needs no lock.
    if (s && *s == n) return;
    const std::scoped_lock held(lock);
    if (!s && k < failed) {
      failed = k;
      failure = std::move(s.error());
    } else if (s && k < misfit) {
      misfit = k;
      misfit_n = *s;
    }
  };
  // A wavelength of a small circuit takes well under a microsecond: tasks of
  // several, still some sixteen per thread to even out the load.
  const std::size_t grain = std::max<std::size_t>(1, wavelengths.size() / (16 * pool::threads()));
  pool::for_chunks(wavelengths.size(), grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) one(k);
  });
  // A failure at any index is reported before a wrong size, even one at a lower index.
  if (failure) return std::unexpected(std::move(*failure));
  if (misfit < wavelengths.size()) return wrong_size(n, misfit_n);
  return {};
}

}  // namespace quarnelite::circuit
