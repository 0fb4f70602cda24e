// The simulation's operations that add running transforms and flux planes,
// and read fluxes.
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "fdtd/simulation.hpp"
#include "format/number.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

// The checks every monitor's frequency list passes, in this order: a list at
// all, then each frequency finite and below the time step's Nyquist limit.
// A NaN or -inf would pass the Nyquist test and spoil every value.
Status check_frequencies(std::span<const double> frequencies, double dt) {
  // An empty list fails before any frequency is looked at.
  if (frequencies.empty()) return std::unexpected(invalid("a monitor needs at least one frequency"));
  for (double f : frequencies) {
    // isfinite rejects NaN and both infinities, which the Nyquist check alone would let through.
    if (!std::isfinite(f))
      return std::unexpected(
          invalid(fmt::format("a monitor's frequencies must be finite, got {}", format::shortest(f))));
    // The first failing frequency ends the loop with check_nyquist's own error.
    if (auto ok = check_nyquist(f, dt); !ok) return ok;
  }
  return {};
}

// A transform of the three components of each field in `fields` over the
// cells lo..=hi; the checks of add_dft.
Result<std::size_t> add_box_transform(Simulation& simulation, const std::array<std::size_t, 3>& lo,
                                      const std::array<std::size_t, 3>& hi, std::span<const double> frequencies,
                                      std::initializer_list<Field> fields) {
  const auto& grid = simulation.grid;
  // Checks run in order: frequencies, then hi inside the grid, then lo <= hi. lo needs no bound of
  // its own, since lo <= hi < size.
  if (auto ok = check_frequencies(frequencies, simulation.dt); !ok) return std::unexpected(ok.error());
  if (hi[0] >= grid.nx || hi[1] >= grid.ny || hi[2] >= grid.nz)
    return std::unexpected(invalid(fmt::format("({}, {}, {}) is outside the {} x {} x {} grid", hi[0], hi[1], hi[2],
                                               grid.nx, grid.ny, grid.nz)));
  if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2])
    return std::unexpected(invalid(fmt::format("a transform's box must run from low to high indices, got [{}, {}, {}] "
                                               "to [{}, {}, {}]",
                                               lo[0], lo[1], lo[2], hi[0], hi[1], hi[2])));
  // Half-open ranges: hi + 1 ends each axis, so lo = (2, 0, 0) and hi = (4, 1, 0) span 3 x 2 x 1 =
  // 6 cells.
  const std::array<monitors::Range, 3> box{{{lo[0], hi[0] + 1}, {lo[1], hi[1] + 1}, {lo[2], hi[2] + 1}}};
  // Values per series, frequencies times cells: 2 frequencies over those 6 cells give 12.
  const std::size_t size = frequencies.size() * box[0].size() * box[1].size() * box[2].size();
  monitors::Dft dft{{frequencies.begin(), frequencies.end()}, {}};
  // One series per listed field and axis, each with its own zeroed buffer: six for add_dft, three
  // for add_e_dft.
  for (Field field : fields)
    for (auto component : {fdfd::three::Axis::X, fdfd::three::Axis::Y, fdfd::three::Axis::Z})
      dft.series.push_back({field, component, box, std::vector<std::complex<double>>(size)});
  return simulation.monitors.add(std::move(dft));
}

}  // namespace

Result<std::size_t> Simulation::add_dft(const std::array<std::size_t, 3>& lo, const std::array<std::size_t, 3>& hi,
                                        std::span<const double> frequencies) {
  return add_box_transform(*this, lo, hi, frequencies, {Field::E, Field::H});
}

Result<std::size_t> Simulation::add_e_dft(const std::array<std::size_t, 3>& lo, const std::array<std::size_t, 3>& hi,
                                          std::span<const double> frequencies) {
  return add_box_transform(*this, lo, hi, frequencies, {Field::E});
}

Result<std::size_t> Simulation::add_flux(const monitors::FluxPlane& plane, std::span<const double> frequencies) {
  if (auto ok = check_frequencies(frequencies, dt); !ok) return std::unexpected(ok.error());
  const std::array<std::size_t, 3> sizes{grid.nx, grid.ny, grid.nz};
  // The plane is checked against the grid's sizes only after the frequencies pass.
  if (auto ok = plane.check(sizes); !ok) return std::unexpected(ok.error());
  monitors::Dft dft{{frequencies.begin(), frequencies.end()}, plane.series(sizes, frequencies.size())};
  // A flux made here has one plane, with weight 1.
  return monitors.add(monitors::Flux{{{plane, 1.0, std::move(dft)}}});
}

std::vector<double> Simulation::flux(std::size_t index) const {
  return monitors.read([&](const monitors::Monitors::View& view) {
    // A bad index, or a flux monitor without planes, stops the program rather than returning an
    // error.
    expect(index < view.fluxes.size() && !view.fluxes[index].planes.empty(), "no such flux monitor");
    const auto& planes = view.fluxes[index].planes;
    // The first plane's frequency count sets the output length; each plane is read at the same
    // index j.
    std::vector<double> out(planes.front().dft.frequencies.size());
    for (std::size_t j = 0; j < out.size(); ++j) {
      // Starting from -0.0 leaves each addend unchanged, a -0.0 flux included, where +0.0 would
      // turn it into +0.0.
      double sum = -0.0;
      for (const auto& p : planes) sum += p.weight * p.plane.flux(grid, p.dft, j);
      out[j] = sum;
    }
    return out;
  });
}

}  // namespace quarnelite::fdtd
