/*
 * Solves the guided mode of an fdtd port on one grid plane, for one or many frequencies.
 * PortCut::make copies the simulation grid and shrinks it along the normal to a slab of eight
 * cells. The port plane sits at local node 3, with no PML along the normal, and the averaged
 * permittivity is sampled on planes 2 to 4 in parallel. mode_near tries a cheap one-mode solve,
 * possibly seeded by a neighbouring frequency's mode, and otherwise falls back to a four-mode
 * solve filtered by polarization through te_fraction. modes_until runs chains of ten frequencies
 * in parallel, and port_mode builds one cut and solves once; a stop callback ends any solve with
 * an empty optional.
 */
#include "job/fdtd/port_mode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "fdfd/three/lattice.hpp"
#include "job/checks.hpp"
#include "job/fdtd/component.hpp"
#include "numeric/constants.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdfd::three::AxisBoundary;
using quarnelite::fdfd::three::Boundaries3d;
using quarnelite::fdfd::three::CellRange;
using quarnelite::fdfd::three::Grid3d;
using quarnelite::fdfd::three::ports::PortMode3d;
using quarnelite::fdtd::Boundary;

// The cut is 8 cells thick along the normal, with the port plane at its node 3.
constexpr std::size_t cut_cells = 8, cut_plane = 3;
// Neighbouring frequencies solved one after another, each from the last.
constexpr std::size_t chain = 10;

// A Bloch axis keeps its wavevector; otherwise the boundary is read as CPML and its low and high
// cell counts become a PML.
AxisBoundary lattice_axis(const Boundary& boundary) {
  if (const auto* bloch = std::get_if<Boundary::Bloch>(&boundary.kind)) return {AxisBoundary::Bloch{bloch->k}};
  const auto& cpml = std::get<Boundary::Cpml>(boundary.kind);
  return {AxisBoundary::Pml{cpml.low, cpml.high}};
}

}  // namespace

Boundaries3d lattice_boundaries(const Boundaries& boundaries, const quarnelite::fdtd::Cpml& cpml) {
  Boundaries3d out;
  for (std::size_t a = 0; a < 3; ++a) out.axes[a] = lattice_axis(boundaries[a]);
  out.reflection = cpml.reflection;
  out.order = cpml.order;
  out.kappa = 0;
  return out;
}

Result<PortCut> PortCut::make(const quarnelite::fdtd::Simulation& simulation,
                              const quarnelite::fdfd::three::Permittivity& permittivity,
                              const Boundaries& boundaries, const quarnelite::fdtd::Cpml& cpml, Axis normal,
                              Index node) {
  const std::size_t a = index(normal);
  PortCut cut;
  cut.normal_ = normal;
  cut.node_ = node;
  cut.grid_ = simulation.grid;
  std::array<std::size_t*, 3> counts{&cut.grid_.nx, &cut.grid_.ny, &cut.grid_.nz};
  std::array<double*, 3> corners{&cut.grid_.x0, &cut.grid_.y0, &cut.grid_.z0};
  // Moving the corner by (node − 3) steps puts the cut's node 3 on the original node: node 40 with
  // step 0.05 moves it by 37 × 0.05 = 1.85 um.
  const std::array<double, 3> steps{cut.grid_.dx, cut.grid_.dy, cut.grid_.dz};
  *counts[a] = cut_cells;
  *corners[a] += (static_cast<double>(node) - static_cast<double>(cut_plane)) * steps[a];
  cut.boundaries_ = lattice_boundaries(boundaries, cpml);
  // The slab's ends along the normal get a PML of zero cells.
  cut.boundaries_.axes[a] = {AxisBoundary::Pml{0, 0}};
  // The grid and boundaries are checked only after the edits above, and a refusal is returned
  // unchanged.
  if (auto ok = cut.grid_.check(); !ok) return std::unexpected(ok.error());
  if (auto ok = cut.boundaries_.check(cut.grid_); !ok) return std::unexpected(ok.error());

  // The port solve reads the permittivity of its own plane only; the planes
  // on either side are sampled as well, and the rest of the cut, which
  // nothing reads, holds 1.
  const Grid3d& g = cut.grid_;
  const std::size_t n = g.cells();
  // Three components of n cells each, component c at offset c·n, all starting at 1.
  cut.eps_.assign(3 * n, {1.0, 0.0});
  const std::array<std::size_t, 3> dims{g.nx, g.ny, g.nz};
  // n is 8 × across, so across counts the cells of one plane.
  const std::size_t across = n / cut_cells;  // cells of one plane
  const std::size_t items = 3 * 3 * across;  // components x planes x cells
  pool::for_chunks(items, 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t item = begin; item < end; ++item) {
      // For example, with across = 100, item 250 gives component 0, rest 250, plane 2 + 2 = 4 and
      // local cell 50.
      const std::size_t c = item / (3 * across), rest = item % (3 * across);
      const std::size_t plane = cut_plane - 1 + rest / across, local = rest % across;
      // The plane-local cell along the two transverse axes, t1 fastest.
      std::array<std::size_t, 3> r{};
      const std::size_t t1 = (a + 1) % 3, t2 = (a + 2) % 3;
      r[a] = plane;
      r[t1] = local % dims[t1];
      r[t2] = local / dims[t1];
      std::array<double, 3> point{g.x0 + static_cast<double>(r[0]) * g.dx, g.y0 + static_cast<double>(r[1]) * g.dy,
                                  g.z0 + static_cast<double>(r[2]) * g.dz};
      // Each component's sample point is shifted half a step along its own axis.
      point[c] += 0.5 * steps[c];
      // Linear cell index with x fastest, then y, then z.
      const std::size_t cell = r[0] + g.nx * (r[1] + g.ny * r[2]);
      // Every item writes a distinct slot of eps_, so the parallel chunks never write the same
      // entry.
      cut.eps_[c * n + cell] = quarnelite::fdfd::three::averaged(permittivity, point, steps, static_cast<Axis>(c), 8);
    }
  });
  return cut;
}

double te_fraction(const PortMode3d& mode) {
  // transverse holds two blocks of area values, the first for t1 and the second for t2, as the s <
  // area test below reads them.
  const std::size_t area = mode.extent[0] * mode.extent[1];
  // The horizontal axis across the normal is t1 for x (y) and z (x), t2 for y (x).
  const bool first = mode.normal != Axis::Y;
  double horizontal = 0, all = 0;
  for (std::size_t s = 0; s < mode.transverse.size(); ++s) {
    const double power = std::norm(mode.transverse[s]);
    all += power;
    // Adds the first block's power when first is set, the second's otherwise.
    if ((s < area) == first) horizontal += power;
  }
  // The floor keeps the division finite; an all-zero mode gives 0 and so counts as TM.
  return horizontal / std::max(all, std::numeric_limits<double>::min());
}

Result<PortMode3d> PortCut::mode(const quarnelite::fdtd::Simulation& simulation, const std::array<Range, 2>& window,
                                 bool te, units::Frequency frequency) const {
  // With never_stop the solve cannot be stopped, so unstopped unwraps the optional.
  return pool::unstopped(mode_until(simulation, window, te, frequency, pool::never_stop()));
}

Result<std::optional<PortMode3d>> PortCut::mode_until(const quarnelite::fdtd::Simulation& simulation,
                                                      const std::array<Range, 2>& window, bool te,
                                                      units::Frequency frequency,
                                                      const std::function<bool()>& stop) const {
  // No seed; the flag saying whether the one-mode solve answered is dropped.
  return mode_near(simulation, window, te, frequency, nullptr, stop).first;
}

std::pair<Result<std::optional<PortMode3d>>, bool> PortCut::mode_near(const quarnelite::fdtd::Simulation& simulation,
                                                                     const std::array<Range, 2>& window, bool te,
                                                                     units::Frequency frequency,
                                                                     const PortMode3d* near,
                                                                     const std::function<bool()>& stop) const {
  // The Nyquist check comes before any wavelength or lattice work.
  if (auto ok = quarnelite::fdtd::check_nyquist(frequency.value(), simulation.dt); !ok)
    return {std::unexpected(ok.error()), false};
  auto leapfrog = simulation.fdfd_wavelength(frequency);
  if (!leapfrog) return {std::unexpected(std::move(leapfrog.error())), false};
  auto wavelength = units::Wavelength::um(*leapfrog);
  if (!wavelength) return {std::unexpected(std::move(wavelength.error())), false};
  // The lattice uses k0 = 2π/λ, with λ the wavelength the simulation gives for this frequency.
  const auto lattice =
      quarnelite::fdfd::three::Lattice::make(grid_, boundaries_, numeric::two_pi / wavelength->value());
  const std::array<CellRange, 2> cells{CellRange{window[0][0], window[0][1]}, CellRange{window[1][0], window[1][1]}};
  // The mode nearest the solver's shift is the guided one of the highest
  // index, which the four-mode solve orders first too. When it is
  // propagating and of the wanted polarization it is the answer, found at a
  // fraction of the cost (the third and fourth modes converge slowly among
  // the PML's); otherwise the four modes decide.
  auto first = lattice.port_modes_until(eps_, normal_, cut_plane, cells, 1, stop, near);
  // A stop during the one-mode solve ends with an empty optional.
  if (first && !*first) return {std::nullopt, false};
  // If the one-mode solve fails, its error is dropped and the four-mode solve below decides.
  if (first && (*first)->size() == 1) {
    auto& mode = (*first)->front();
    const auto k = mode.propagation;
    // Accepted only when propagating, |Re k| > |Im k|, and of the wanted polarization by
    // te_fraction above or below one half.
    if (std::abs(k.real()) > std::abs(k.imag()) && (te_fraction(mode) > 0.5) == te) {
      mode.plane = node_;
      // true marks a one-mode answer that may seed the next frequency.
      return {std::move(mode), true};
    }
  }
  // Four modes, solved without a seed.
  auto found = lattice.port_modes_until(eps_, normal_, cut_plane, cells, 4, stop);
  if (!found) return {std::unexpected(std::move(found.error())), false};
  if (!*found) return {std::nullopt, false};
  if ((*found)->empty()) return {task_fail("no mode found"), false};
  // The first mode of the wanted polarization in solver order is taken, without a test for
  // propagation.
  for (auto& mode : **found) {
    if ((te_fraction(mode) > 0.5) != te) continue;
    mode.plane = node_;
    // false: a four-mode answer never seeds the next frequency.
    return {std::move(mode), false};
  }
  return {task_fail(fmt::format("no {} mode guides on the plane at {} node {}", te ? "TE" : "TM",
                                axis_letter(normal_), node_)),
          false};
}

Result<std::vector<PortMode3d>> PortCut::modes(const quarnelite::fdtd::Simulation& simulation,
                                               const std::array<Range, 2>& window, bool te,
                                               std::span<const units::Frequency> frequencies) const {
  return pool::unstopped(modes_until(simulation, window, te, frequencies, pool::never_stop()));
}

Result<std::optional<std::vector<PortMode3d>>> PortCut::modes_until(const quarnelite::fdtd::Simulation& simulation,
                                                                   const std::array<Range, 2>& window, bool te,
                                                                   std::span<const units::Frequency> frequencies,
                                                                   const std::function<bool()>& stop) const {
  // Runs of `chain` neighbouring frequencies, each mode starting the next
  // one's solve while they are the one-mode solve's answers; the runs are
  // fixed by the count alone, so the modes do not depend on the threads.
  std::vector<std::optional<Result<PortMode3d>>> solved(frequencies.size());
  // A stop in any run sets this flag, and the other runs quit before their next frequency.
  std::atomic<bool> stopped{false};
  // For example, 25 frequencies give 3 runs: 0–9, 10–19 and 20–24.
  const std::size_t runs = (frequencies.size() + chain - 1) / chain;
  pool::for_each(runs, [&](std::size_t r) {
    const PortMode3d* near = nullptr;
    for (std::size_t i = r * chain; i < std::min(frequencies.size(), (r + 1) * chain); ++i) {
      if (stopped.load(std::memory_order_relaxed)) return;
      auto [found, nearest] = mode_near(simulation, window, te, frequencies[i], near, stop);
      if (found && !*found) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      solved[i] = found ? Result<PortMode3d>(std::move(**found)) : std::unexpected(std::move(found.error()));
      // The chain continues only from a successful one-mode answer; an error or a four-mode answer
      // restarts it unseeded.
      near = nearest && *solved[i] ? &**solved[i] : nullptr;
    }
  });
  // A stop anywhere yields no result, whatever the other runs solved.
  if (stopped.load(std::memory_order_relaxed)) return std::nullopt;
  std::vector<PortMode3d> out;
  out.reserve(solved.size());
  for (auto& one : solved) {
    // Without a stop, every slot was filled; the first error in frequency order is returned.
    if (!*one) return std::unexpected(std::move(one->error()));
    out.push_back(std::move(**one));
  }
  return std::optional(std::move(out));
}

Result<PortMode3d> port_mode(const quarnelite::fdtd::Simulation& simulation,
                             const quarnelite::fdfd::three::Permittivity& permittivity, const Boundaries& boundaries,
                             const quarnelite::fdtd::Cpml& cpml, Axis normal, Index node,
                             const std::array<Range, 2>& window, bool te, units::Frequency frequency) {
  // Checked here before the cut is built, and again by the solve itself.
  if (auto ok = quarnelite::fdtd::check_nyquist(frequency.value(), simulation.dt); !ok)
    return std::unexpected(ok.error());
  auto cut = PortCut::make(simulation, permittivity, boundaries, cpml, normal, node);
  if (!cut) return std::unexpected(std::move(cut.error()));
  return cut->mode(simulation, window, te, frequency);
}

}  // namespace quarnelite::job::fdtd
