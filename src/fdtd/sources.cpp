// Applied currents and point dipoles (the simulation's operations that add
// them), and the leapfrog wavenumber of a source's carrier.
#include "fdtd/sources.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "fdtd/simulation.hpp"
#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/saturate.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::fdtd {
namespace {

using format::shortest;

// One axis's share of a dipole: two nodes with their complex weights.
struct Spread {
  std::size_t node[2];
  std::complex<double> weight[2];
};

// floor(i / n) and i - floor(i / n) n without overflow for any i.
std::pair<std::int64_t, std::size_t> period_and_node(std::int64_t i, std::size_t n) {
  const auto count = static_cast<std::int64_t>(n);
  std::int64_t r = i % count;
  std::int64_t q = i / count;
  if (r < 0) {
    r += count;
    q -= 1;
  }
  return {q, static_cast<std::size_t>(r)};
}

std::string carrier_text(double f) { return fmt::format("{} c/um", shortest(f)); }

}  // namespace

// Refuses a carrier whose phase advance per step, 2 pi f dt, reaches pi. The leapfrog wavenumber
// (2/dt) sin(theta/2) in carrier_wavenumber only rises with f below that point.
Status check_nyquist(double frequency, double dt) {
  if ((frequency * two_pi) * dt >= numeric::pi)
    return std::unexpected(
        invalid(fmt::format("{} is beyond the time step's Nyquist frequency", carrier_text(frequency))));
  return {};
}

std::string sources::Dipole::debug() const {
  return fmt::format("Dipole {{ field: {}, component: {}, position: [{}, {}, {}], amplitude: {}, waveform: {} }}",
                     fdtd::debug(field), fdfd::three::debug(component), format::debug(position[0]),
                     format::debug(position[1]), format::debug(position[2]), format::debug(amplitude),
                     waveform.debug());
}

// The twin's copy has each amplitude multiplied by -i, so 2 + 3i becomes 3 - 2i. Each half step
// subtracts Re(a w), so the imaginary fields are driven by Re(-i a w), which is Im(a w).
void Simulation::push_current(sources::Applied applied) {
  if (twin) {
    sources::Applied turned = applied;
    for (auto& entry : turned.entries) entry.amplitude = {entry.amplitude.imag(), -entry.amplitude.real()};
    twin->imaginary.push_current(std::move(turned));
  }
  currents.push_back(std::move(applied));
}

Status Simulation::add_dipole(const sources::Dipole& dipole) {
  const auto& p = dipole.position;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !numeric::finite(dipole.amplitude))
    return std::unexpected(invalid(fmt::format("a dipole must be finite, got {}", dipole.debug())));
  const std::size_t n[3] = {grid.nx, grid.ny, grid.nz};
  const double d[3] = {grid.dx, grid.dy, grid.dz};
  const double origin[3] = {grid.x0, grid.y0, grid.z0};
  const auto component = fdfd::three::index(dipole.component);
  Spread spread[3];
  double volume = 1;
  for (std::size_t a = 0; a < 3; ++a) {
    // A flat axis adds node 0 with weight 1 and a second slot of weight 0, which the zero-weight
    // test skips. Its step is left out of the volume.
    if (!varies[a]) {
      spread[a] = {{0, 0}, {1.0, 0.0}};
      continue;
    }
    volume *= d[a];
    // E_c sits at half steps along c, H_c at half steps along the other two.
    const bool half = (component == a) != (dipole.field == Field::H);
    // With origin 0, d = 0.1 and p = 0.27 for E_x along x: x = (0.27 - 0.05) / 0.1 = 2.2, so nodes
    // 2 and 3 get weights of about 0.8 and 0.2.
    const double x = (p[a] - origin[a] - (half ? d[a] / 2 : 0.0)) / d[a];
    const double below = std::floor(x);
    const double f = x - below;
    if (std::holds_alternative<Boundary::Bloch>(boundaries[a].kind)) {
      // Parts beyond either end fold back with the Bloch image of their period.
      const std::int64_t i[2] = {numeric::saturating_cast<std::int64_t>(below),
                                 numeric::saturating_cast<std::int64_t>(below + 1)};
      const double share[2] = {1 - f, f};
      for (std::size_t s = 0; s < 2; ++s) {
        const auto [period, node] = period_and_node(i[s], n[a]);
        // Without a twin the phase is 1, so a part folded from another period is added unchanged.
        const std::complex<double> phase = twin ? twin->image(static_cast<std::uint8_t>(a), period) : 1.0;
        spread[a].node[s] = node;
        spread[a].weight[s] = share[s] * phase;
      }
    } else {
      // Written as a negated range test, so a NaN x is refused too. x may equal n - 1 exactly.
      if (!(x >= 0 && x <= static_cast<double>(n[a] - 1)))
        return std::unexpected(invalid(fmt::format("the dipole at [{}, {}, {}] is outside its component's values along {}",
                                                   shortest(p[0]), shortest(p[1]), shortest(p[2]),
                                                   fdfd::three::debug(static_cast<fdfd::three::Axis>(a)))));
      const auto i0 = static_cast<std::size_t>(below);
      // At x = n - 1 both slots name node n - 1, and the second has weight f = 0.
      spread[a] = {{i0, std::min(i0 + 1, n[a] - 1)}, {1 - f, f}};
    }
  }
  // The map adds together contributions that land on the same cell, for example two folded nodes
  // on a Bloch axis with n = 1. It also emits cells in ascending order, so the set, which has one
  // component, can take apply_currents' parallel path.
  std::map<std::size_t, std::complex<double>> totals;
  for (std::size_t sx = 0; sx < 2; ++sx)
    for (std::size_t sy = 0; sy < 2; ++sy)
      for (std::size_t sz = 0; sz < 2; ++sz) {
        const std::complex<double> w = spread[0].weight[sx] * spread[1].weight[sy] * spread[2].weight[sz];
        if (w.real() == 0 && w.imag() == 0) continue;
        const std::size_t cell = (spread[2].node[sz] * n[1] + spread[1].node[sy]) * n[0] + spread[0].node[sx];
        // Dividing by the product of the steps turns current times length into a current density.
        // An amplitude of 1 at a node with dx = dy = dz = 0.1 gives 1000.
        totals[cell] += (w / volume) * dipole.amplitude;
      }
  sources::Applied applied{dipole.waveform, {}, dipole.field};
  applied.entries.reserve(totals.size());
  for (const auto& [cell, amplitude] : totals)
    applied.entries.push_back({static_cast<std::uint8_t>(component), cell, amplitude});
  push_current(std::move(applied));
  return {};
}

Result<double> Simulation::carrier_wavenumber(const Waveform& waveform, std::optional<double> k0,
                                              std::string_view name) const {
  double f;
  if (const auto* g = std::get_if<Waveform::Gaussian>(&waveform.kind()))
    f = g->frequency.value();
  else if (const auto* c = std::get_if<Waveform::Continuous>(&waveform.kind()))
    f = c->frequency.value();
  else
    return std::unexpected(
        invalid(fmt::format("{} needs a waveform with a carrier (a Gaussian or a continuous wave)", name)));
  if (auto ok = check_nyquist(f, dt); !ok) return std::unexpected(ok.error());
  const double theta = two_pi * f * dt;
  // This is the leapfrog's numerical wavenumber with c = 1. For f = 1 and dt = 0.01, theta is
  // about 0.06283 and k is about 6.28215, just below 2 pi = 6.28319. A given k0 must lie within a
  // relative 1e-9 of it.
  const double k = (2 / dt) * std::sin(theta / 2);
  // Written so that a NaN k0 is refused as well.
  if (k0 && !(std::abs(*k0 - k) <= 1e-9 * k))
    return std::unexpected(invalid(fmt::format(
        "{} was solved at k0 = {} rad/um, but the waveform's carrier runs at the leapfrog's {}: solve it at "
        "Simulation::fdfd_wavelength({})",
        name, shortest(*k0), shortest(k), carrier_text(f))));
  return k;
}

Result<double> Simulation::fdfd_wavelength(units::Frequency f) const {
  // The unit continuous wave only carries f. Passing no k0 skips the comparison, so only the
  // carrier check and the Nyquist check can fail. With f = 1 and dt = 0.01 the result is about
  // 1.000165, slightly longer than 1/f.
  const auto k = carrier_wavenumber(Waveform::Continuous{f, 1.0, 0.0}, std::nullopt, "the wavelength");
  if (!k) return std::unexpected(k.error());
  return two_pi / *k;
}

}  // namespace quarnelite::fdtd
