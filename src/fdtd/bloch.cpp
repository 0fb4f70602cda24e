/*
 * Builds and applies the complex Bloch twin. Bloch::make reads the boundaries and stores, per
 * axis, the phase across one period, making a twin only if some Bloch k is nonzero. wrap runs
 * after each half step of the same field on both simulations, patching one boundary plane per
 * active axis. image gives the phase that brings a source shifted by whole periods back into the
 * grid. curl_bound sums a per-axis difference factor and reads only the grid and the boundaries.
 */
#include "fdtd/bloch.hpp"

#include <cmath>

#include "panic.hpp"

namespace quarnelite::fdtd::bloch {

double curl_bound(const fdfd::three::Grid3d& grid, const std::array<Boundary, 3>& boundaries) {
  const std::size_t n[3] = {grid.nx, grid.ny, grid.nz};
  const double d[3] = {grid.dx, grid.dy, grid.dz};
  double bound = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    const auto* bloch = std::get_if<Boundary::Bloch>(&boundaries[a].kind);
    // A one-cell Bloch axis can only vary as the Bloch phase, so it contributes sin^2(k d / 2) /
    // d^2, never more than the 1 / d^2 of any other axis.
    if (n[a] == 1 && bloch) {
      const double s = std::sin(bloch->k * d[a] / 2);
      bound += s * s / (d[a] * d[a]);
    } else {
      bound += 1 / (d[a] * d[a]);
    }
  }
  return bound;
}

std::optional<Bloch> Bloch::make(const Simulation& simulation) {
  const std::size_t n[3] = {simulation.grid.nx, simulation.grid.ny, simulation.grid.nz};
  const double d[3] = {simulation.grid.dx, simulation.grid.dy, simulation.grid.dz};
  std::array<std::complex<double>, 3> phase{1.0, 1.0, 1.0};
  std::array<bool, 3> active{};
  for (std::size_t a = 0; a < 3; ++a) {
    const auto* bloch = std::get_if<Boundary::Bloch>(&simulation.boundaries[a].kind);
    // A Bloch axis with k = 0 is plain periodic, which the unphased links already model, so it
    // stays inactive.
    if (!bloch || bloch->k == 0) continue;
    // phi = k n d is the phase across one period L = n d; for example k = pi / (n d) gives a phase
    // of -1.
    const double phi = bloch->k * static_cast<double>(n[a]) * d[a];
    phase[a] = {std::cos(phi), std::sin(phi)};
    active[a] = true;
  }
  // With no active axis the real simulation alone carries the field, so no twin is made.
  if (!active[0] && !active[1] && !active[2]) return std::nullopt;
  return Bloch{simulation, phase, active};
}

void Bloch::wrap(Field field, Simulation& simulation) {
  const bool h = field == Field::H;
  const auto& grid = simulation.grid;
  const std::size_t n[3] = {grid.nx, grid.ny, grid.nz};
  const double d[3] = {grid.dx, grid.dy, grid.dz};
  const double dt = simulation.dt;
  const kernel::Links links = simulation.offsets(h);
  Components& main_target = h ? simulation.h : simulation.e;
  Components& twin_target = h ? imaginary.h : imaginary.e;
  const Components& main_source = h ? simulation.e : simulation.h;
  const Components& twin_source = h ? imaginary.e : imaginary.h;
  for (std::size_t a = 0; a < 3; ++a) {
    if (!active[a]) continue;
    // H reads E ahead of it, so its wrapped neighbour lies past the high end and the last plane n
    // - 1 is corrected. E reads H behind it, so plane 0 is corrected.
    const std::size_t plane = h ? n[a] - 1 : 0;
    const auto link = links[a][plane];
    expect(link.has_value(), "a Bloch side wraps");
    const std::ptrdiff_t o = *link;
    // This is the difference factor 1 / (kappa d). H takes it from the half-node profile and E
    // from the node profile, the same way the stencils do.
    const double f = (h ? simulation.inv_kappa_half[a][plane] : simulation.inv_kappa[a][plane]) / d[a];
    // The stencil has already used F without a phase. Adding (p - 1) F completes p F, with p =
    // e^{+ikL} for H at the high end and its conjugate for E at the low end.
    const std::complex<double> p = h ? phase[a] : std::conj(phase[a]);
    const std::complex<double> p1 = p - 1.0;
    // The cells of the plane, x fastest: the two free axes u (inner) and v.
    const std::size_t u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    const std::size_t stride[3] = {1, grid.nx, grid.nx * grid.ny};
    for (std::size_t iv = 0; iv < n[v]; ++iv)
      for (std::size_t iu = 0; iu < n[u]; ++iu) {
        const std::size_t cell = plane * stride[a] + iu * stride[u] + iv * stride[v];
        const auto neighbour = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + o);
        for (std::size_t D = 0; D < 3; ++D) {
          if (D == a) continue;
          const std::size_t N = 3 - a - D;
          // Curl component D holds +d_{D+1} F_{D+2} - d_{D+2} F_{D+1}. For example, with D = X, a
          // = Y and N = Z the term is +d_Y F_Z.
          const double sigma = a == (D + 1) % 3 ? 1.0 : -1.0;
          const std::complex<double> F{main_source[N][neighbour], twin_source[N][neighbour]};
          const std::complex<double> c = p1 * F;
          if (h) {
            // The real simulation takes the real part of the one complex correction and the twin
            // the imaginary part, so together they stay a single complex field.
            main_target[D][cell] -= dt * sigma * f * c.real();
            twin_target[D][cell] -= dt * sigma * f * c.imag();
          } else {
            // E scales the correction by its per-cell coefficient, where H uses dt.
            const double w = simulation.e_coefficient[D][cell];
            main_target[D][cell] -= sigma * f * w * c.real();
            twin_target[D][cell] -= sigma * f * w * c.imag();
          }
        }
      }
  }
}

std::complex<double> Bloch::image(std::uint8_t axis, std::int64_t m) const {
  expect(axis < 3, "a Bloch image along an axis beyond z");
  if (!active[axis] || m == 0) return {1.0, 0.0};
  // phase^-m: the inverse phase m times for m > 0, the phase |m| times for m < 0.
  std::complex<double> base = m > 0 ? std::conj(phase[axis]) : phase[axis];
  // Negating as unsigned gives |m| even for the most negative int64, where negating the signed
  // value would overflow.
  std::uint64_t count = m > 0 ? static_cast<std::uint64_t>(m) : -static_cast<std::uint64_t>(m);
  // Each squaring doubles the phase's rounding off the unit circle; past 32
  // bits of periods the magnitude would run away to inf, so there the powers
  // are kept on the circle.
  const bool far = count >= (std::uint64_t(1) << 31);
  std::complex<double> result{1.0, 0.0};
  while (count != 0) {
    // For example, m = 3: result = base, then base^2 is taken, and result becomes base^3 =
    // e^{-3ikL}.
    if (count & 1) result *= base;
    count >>= 1;
    if (count != 0) {
      base *= base;
      if (far) base /= std::abs(base);
    }
  }
  if (far) result /= std::abs(result);
  return result;
}

}  // namespace quarnelite::fdtd::bloch
