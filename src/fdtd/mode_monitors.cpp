// Mode monitors: E transforms on a port mode's plane and the next, read back
// as forward and backward mode amplitudes on the frequency-domain lattice.
#include <cmath>

#include <fmt/format.h>

#include "fdfd/three/lattice.hpp"
#include "fdtd/simulation.hpp"
#include "format/number.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {

using fdfd::three::Axis;
using Complex = std::complex<double>;

// Returns the group's index in the monitors' mode list, or an error for an empty span or the first
// mode that does not fit this grid or time step; no monitor is added on an error.
Result<std::size_t> Simulation::add_mode_monitor(std::span<const fdfd::three::ports::PortMode3d> modes) {
  if (modes.empty()) return std::unexpected(invalid("a mode monitor needs at least one mode"));
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  const std::array<double, 3> d{grid.dx, grid.dy, grid.dz};
  std::vector<monitors::ModeMonitor> group;
  for (const auto& mode : modes) {
    // t1 and t2 follow the normal cyclically, the order in which mode.extent gives the plane's
    // sizes.
    const std::size_t a = fdfd::three::index(mode.normal), t1 = (a + 1) % 3, t2 = (a + 2) % 3;
    // p + 1 < n(a), without wrapping for a huge plane.
    if (mode.extent[0] != n[t1] || mode.extent[1] != n[t2] || mode.step != d[a] || mode.plane >= n[a] - 1)
      return std::unexpected(
          invalid("a mode's plane and the next must be this grid's: solve it with FDFD on the same grid"));
    const auto nyquist = [&] {
      return std::unexpected(invalid(fmt::format("the mode's k0 = {} rad/µm is beyond the time step's Nyquist "
                                                 "frequency",
                                                 format::shortest(mode.k0))));
    };
    // The leapfrog dispersion sin(2 pi f dt / 2) = k0 dt / 2 is solved for f. For example, k0 = 2
    // and dt = 0.1 give x = 0.1, asin(x) ≈ 0.10017 and f ≈ 0.3189, a little above k0 / 2 pi ≈
    // 0.3183.
    const double x = (mode.k0 * 0.5) * dt;
    if (x < 0 || x >= 1) return nyquist();
    const double f = std::asin(x) * (2 / dt) / two_pi;
    // Also rejects k0 = 0, which gives f = 0, and a NaN k0, which passes both tests on x.
    if (!(f > 0 && std::isfinite(f))) return nyquist();
    monitors::Dft dft{{f}, {}};
    for (const Axis c : {Axis::X, Axis::Y, Axis::Z}) {
      monitors::Series series{Field::E, c, {}, {}};
      for (std::size_t j = 0; j < 3; ++j) series.box[j] = {0, n[j]};
      // Two layers along the normal, the mode's plane and the next, cover what the amplitude
      // weights read.
      series.box[a] = {mode.plane, mode.plane + 2};
      // There is one frequency, so the zeroed values hold exactly one per cell of the box.
      series.values.assign(series.box[0].size() * series.box[1].size() * series.box[2].size(), {0.0, 0.0});
      dft.series.push_back(std::move(series));
    }
    group.push_back({mode, std::move(dft), {}});
  }
  // add flushes the steps already pending, so the new transforms start from zero at the next
  // recorded step.
  return monitors.add(std::move(group));
}

std::vector<std::pair<std::complex<double>, std::complex<double>>> Simulation::mode_amplitudes(
    std::size_t group, const fdfd::three::Boundaries3d& boundaries3d) const {
  // read adds the pending steps but does not lend, so later steps stay buffered.
  return monitors.read([&](const monitors::Monitors::View& view) {
    const auto& modes = view.modes;
    expect(group < modes.size(), "a mode monitor group that add_mode_monitor did not give");
    // Each monitor on its own: its weights (made once) and its sums.
    const auto& group_monitors = modes[group];
    std::vector<std::pair<std::complex<double>, std::complex<double>>> out(group_monitors.size());
    pool::for_each(group_monitors.size(), [&](std::size_t m) {
      const auto& monitor = group_monitors[m];
      // Weights are made on first use and made again only when the boundaries differ from those
      // they were made for; each task writes only its own monitor's cache.
      if (!monitor.weights || monitor.weights->first != boundaries3d) {
        const auto lattice = fdfd::three::Lattice::make(grid, boundaries3d, monitor.mode.k0);
        monitor.weights.emplace(boundaries3d, lattice.amplitude_weights(monitor.mode));
      }
      const auto& weights = monitor.weights->second;
      Complex forward{0.0, 0.0}, backward{0.0, 0.0};
      for (std::size_t c = 0; c < 3; ++c) {
        const auto& values = monitor.dft.series[c].values;
        expect(values.size() == weights.forward[c].size(), "the mode monitor's transforms");
        for (std::size_t i = 0; i < values.size(); ++i) {
          forward += weights.forward[c][i] * values[i];
          backward += weights.backward[c][i] * values[i];
        }
      }
      // The weighted sums are scaled by the cell volume and divided by i 4 k0 to give the forward
      // and backward amplitudes.
      const Complex scale = Complex{0.0, 4 * monitor.mode.k0};
      const double volume = grid.dx * grid.dy * grid.dz;
      out[m] = {volume * forward / scale, volume * backward / scale};
    });
    return out;
  });
}

}  // namespace quarnelite::fdtd
