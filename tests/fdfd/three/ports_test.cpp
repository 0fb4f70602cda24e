/*
 * Tests the lattice's port-mode solver on a silicon strip cross-section. The solver is compared
 * with the vector mode solver's effective index, with its unit reciprocity normalisation and
 * amplitude read-back, with its amplitude weights, with stop polling, with value_at's phase
 * advance along the normal, and with refusals of bad planes, windows, permittivities and foreign
 * lattices. strip_setup and strip_modes build each problem and solve it at plane 2 normal to X.
 * wave_of spreads a mode over the whole grid as an EField so that mode_amplitudes can read it
 * back.
 */
#include "fdfd/three/ports.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fdfd/three/solver3d.hpp"
#include "mode/vector/search.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd::three {
namespace {

using Pml = AxisBoundary::Pml;
using Bloch = AxisBoundary::Bloch;

constexpr double wavelength = 1.55;
constexpr double core_eps = 3.4757 * 3.4757;
constexpr double width = 1.8, height = 1.4;  // the section along y and z, um

// A silicon strip of 0.5 x 0.22 um in silica, centred in the section, uniform
// along x.
double strip(double, double y, double z) {
  return std::abs(y - width / 2) < 0.25 && std::abs(z - height / 2) < 0.11 ? core_eps : 1.444 * 1.444;
}

// The strip on 6 cells along x between walls, walls around the section.
Solver3d strip_setup(double h) {
  // Rounded cell counts: h = 0.02 gives 90 x 70 cells over the 1.8 x 1.4 section, and h = 0.04
  // gives 45 x 35.
  const auto ny = static_cast<std::size_t>(std::lround(width / h)), nz = static_cast<std::size_t>(std::lround(height / h));
  // Six cells along x leave the port plane 2 of strip_modes two cells clear of both ends, since
  // the refusal test accepts planes 2 to nx - 1 - 2 = 3 when PMLs are empty.
  const Grid3d grid{6, ny, nz, h, h, h, 0, 0, 0};
  Boundaries3d b;
  // Zero-cell PMLs on every axis are the walls of the comment above; a port normal to X also needs
  // a PML along X rather than a Bloch end.
  for (auto& axis : b.axes) axis.kind = Pml{0, 0};
  return *Solver3d::setup(grid, strip, b, wavelength);
}

std::vector<ports::PortMode3d> strip_modes(const Solver3d& s, std::size_t count) {
  const auto& g = s.lattice.grid();
  // Solves at plane 2 over a window covering the whole y-z section and asks for count modes.
  auto modes = s.lattice.port_modes(s.eps, Axis::X, 2, {CellRange{0, g.ny}, CellRange{0, g.nz}}, count);
  EXPECT_TRUE(modes) << modes.error().message();
  return *modes;
}

// The mean permittivity of the section's cell at (y, z) of side h, from 8 x 8
// samples: the vector solver's cells see the strip's edges as the lattice's
// averaging does, not as a staircase.
double cell_mean(double y, double z, double h) {
  // Samples sit at the centres of the 8 x 8 sub-squares, so with h = 0.04 the first lies 0.0025 um
  // into the cell along each side.
  double sum = 0;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) sum += strip(0, y + (a + 0.5) * h / 8, z + (b + 0.5) * h / 8);
  return sum / 64;
}

// The vector solver's fundamental effective index on the same section.
double vector_neff(double h) {
  // Returns n + 1 evenly spaced nodes from 0 to n h, with n = lround(extent / h); width 1.8 at h =
  // 0.02 gives 91 nodes for 90 cells.
  const auto nodes = [h](double extent) {
    std::vector<double> x;
    const auto n = static_cast<std::size_t>(std::lround(extent / h));
    for (std::size_t i = 0; i <= n; ++i) x.push_back(static_cast<double>(i) * h);
    return x;
  };
  // The vector solver's x and y are the section's y and z, so its cell grid matches the lattice's
  // transverse cells one for one.
  auto x = nodes(width), y = nodes(height);
  std::vector<mode::vector::Permittivity> cells;
  // Cells are pushed with the second coordinate varying fastest within each first-coordinate
  // column.
  for (std::size_t i = 0; i + 1 < x.size(); ++i)
    for (std::size_t j = 0; j + 1 < y.size(); ++j)
      cells.push_back(mode::vector::Permittivity::isotropic(cell_mean(x[i], y[j], h)));
  const auto cs = mode::vector::CrossSection::make(std::move(x), std::move(y), std::move(cells));
  // Asks for one mode with no starting guess and a stop that never fires; the dereferences assume
  // success.
  const auto modes = mode::vector::modes_until(*cs, wavelength, 1, std::nullopt, [] { return false; });
  return (*modes)->front().effective_index().real();
}

TEST(PortModes3d, StripEffectiveIndexMatchesTheVectorSolver) {
  // The lattice's k carries the dispersion of its step along the guide too,
  // so the whole lattice is refined with h.
  double previous_gap = 1;
  // Each pass halves h, so the gap must both stay under 2h and at least halve from the previous
  // one; previous_gap starts at 1 so the first pass only meets the 2h bound.
  for (const double h : {0.02, 0.01}) {
    const auto setup = strip_setup(h);
    const auto modes = strip_modes(setup, 2);
    ASSERT_FALSE(modes.empty());
    // The effective index is the propagation constant's real part over the free-space wavenumber.
    const double neff = modes.front().propagation.real() / setup.lattice.k0();
    const double gap = std::abs(neff - vector_neff(h));
    EXPECT_LT(gap, 2 * h) << h;
    EXPECT_LT(gap, previous_gap / 2) << h;
    previous_gap = gap;
    EXPECT_GT(modes.front().power, 0);
  }
}


// Builds the field lazily: each component at each cell is the mode's value_at for the chosen
// direction, times scale.
EField wave_of(const Grid3d& grid, const ports::PortMode3d& mode, bool backward, Complex scale = 1.0) {
  return ports::mode_amplitudes_of(grid, [&mode, backward, scale](Axis c, const std::array<std::size_t, 3>& cell) {
    return scale * mode.value_at(c, cell, backward);
  });
}

TEST(PortModes3d, NormalizedToUnitReciprocityAndReadBackAsOwnWaves) {
  const auto setup = strip_setup(0.04);
  const auto& lattice = setup.lattice;
  const auto& grid = lattice.grid();
  const auto modes = strip_modes(setup, 3);
  ASSERT_EQ(modes.size(), 3u);
  // Modes must come sorted by strictly decreasing real propagation constant.
  for (std::size_t i = 1; i < modes.size(); ++i) EXPECT_GT(modes[i - 1].propagation.real(), modes[i].propagation.real());
  for (const auto& mode : modes) {
    const auto forward = wave_of(grid, mode, false), backward = wave_of(grid, mode, true);
    // A forward wave against its backward twin gives reciprocity 1, and against itself gives 0.
    EXPECT_LT(std::abs(lattice.reciprocity(mode, forward, backward) - 1.0), 1e-12);
    EXPECT_LT(std::abs(lattice.reciprocity(mode, forward, forward)), 1e-12);
    // Sign convention: the transverse sample of largest magnitude has a non-negative real part.
    const auto largest = *std::max_element(mode.transverse.begin(), mode.transverse.end(),
                                           [](Complex a, Complex b) { return std::abs(a) < std::abs(b); });
    EXPECT_GE(largest.real(), 0);
    EXPECT_GT(mode.power, 0);

    // mode_amplitudes returns the forward amount first, then the backward one.
    const auto [a, b] = lattice.mode_amplitudes(mode, forward);
    EXPECT_LT(std::abs(a - 1.0), 1e-12);
    EXPECT_LT(std::abs(b), 1e-12);
    const auto [c, d] = lattice.mode_amplitudes(mode, backward);
    EXPECT_LT(std::abs(c), 1e-12);
    EXPECT_LT(std::abs(d - 1.0), 1e-12);
    // Linearity check: a mix alpha forward + gamma backward must read back as exactly (alpha,
    // gamma).
    const Complex alpha{2.0, -0.5}, gamma{0.25, 1.5};
    const auto [e, f] = lattice.mode_amplitudes(
        mode, [&](std::size_t u) { return alpha * forward(u) + gamma * backward(u); });
    EXPECT_LT(std::abs(e - alpha), 1e-12);
    EXPECT_LT(std::abs(f - gamma), 1e-12);
    const auto [g, h] = lattice.mode_amplitudes(mode, [](std::size_t) { return Complex{0.0, 0.0}; });
    EXPECT_EQ(g, Complex(0.0, 0.0));
    EXPECT_EQ(h, Complex(0.0, 0.0));
  }
  // Another mode carries none of the first.
  const auto [a, b] = lattice.mode_amplitudes(modes[0], wave_of(grid, modes[1], false));
  EXPECT_LT(std::abs(a), 1e-9);
  EXPECT_LT(std::abs(b), 1e-9);
}

// The eigensolver polls the stop before its factorisation and before each
// solve: a stop at any of those gives none at once; one that never comes
// gives port_modes' modes bit for bit.
TEST(PortModes3d, StopPolledByTheEigensolver) {
  const auto setup = strip_setup(0.04);
  const auto& g = setup.lattice.grid();
  const std::array<CellRange, 2> window{CellRange{0, g.ny}, CellRange{0, g.nz}};
  const auto expected = strip_modes(setup, 2);
  std::size_t polls = 0;
  // The comma operator counts each poll and still returns false, so this run must match
  // strip_modes exactly.
  const auto whole = setup.lattice.port_modes_until(setup.eps, Axis::X, 2, window, 2, [&] { return ++polls, false; });
  ASSERT_TRUE(whole && *whole);
  ASSERT_EQ((*whole)->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((**whole)[i].propagation, expected[i].propagation);
    EXPECT_EQ((**whole)[i].transverse, expected[i].transverse);
  }
  ASSERT_GT(polls, 2u);  // the factorisation's, then one per solve
  // Stopping on poll 1, poll 2, midway and on the last poll must each give a successful empty
  // result, with no poll after the stop.
  for (const std::size_t at : {std::size_t{1}, std::size_t{2}, polls / 2, polls}) {
    std::size_t seen = 0;
    const auto cut = setup.lattice.port_modes_until(setup.eps, Axis::X, 2, window, 2, [&] { return ++seen >= at; });
    ASSERT_TRUE(cut) << cut.error().message();
    EXPECT_FALSE(*cut) << at;
    EXPECT_EQ(seen, at);
  }
}

// The weights give mode_amplitudes' amounts for any field: the mode's own
// waves, another mode's and a field that is no wave at all.
TEST(PortModes3d, AmplitudeWeightsMeasureAsModeAmplitudes) {
  const auto setup = strip_setup(0.04);
  const auto& lattice = setup.lattice;
  const auto& grid = lattice.grid();
  const auto modes = strip_modes(setup, 2);
  ASSERT_EQ(modes.size(), 2u);
  const auto& mode = modes[0];
  const auto weights = lattice.amplitude_weights(mode);
  // The weights cover a slab two cells thick along the normal starting at mode.plane, and whole
  // along the other two axes.
  const std::size_t a = index(mode.normal);
  std::array<std::size_t, 3> size{grid.nx, grid.ny, grid.nz};
  size[a] = 2;
  const auto measured = [&](const EField& field) {
    Complex forward{0.0, 0.0}, backward{0.0, 0.0};
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(weights.forward[c].size(), size[0] * size[1] * size[2]);
      std::size_t i = 0;
      for (std::size_t z = 0; z < size[2]; ++z)
        for (std::size_t y = 0; y < size[1]; ++y)
          for (std::size_t x = 0; x < size[0]; ++x, ++i) {
            std::array<std::size_t, 3> r{x, y, z};
            r[a] += mode.plane;
            // Flat unknown index: a block of grid.cells() per component, with x varying fastest,
            // then y, then z.
            const Complex value = field(c * grid.cells() + r[0] + grid.nx * (r[1] + grid.ny * r[2]));
            forward += weights.forward[c][i] * value;
            backward += weights.backward[c][i] * value;
          }
    }
    const double volume = grid.dx * grid.dy * grid.dz;
    const auto [f, b] = lattice.mode_amplitudes(mode, field);
    // The weighted sum times the cell volume, divided by i 4 k0, must equal mode_amplitudes'
    // result to relative 1e-12.
    const Complex scale{0.0, 4 * mode.k0};
    EXPECT_LT(std::abs(volume * forward / scale - f), 1e-12 * (1 + std::abs(f)));
    EXPECT_LT(std::abs(volume * backward / scale - b), 1e-12 * (1 + std::abs(b)));
  };
  const auto forward = wave_of(grid, mode, false), backward = wave_of(grid, mode, true);
  measured(forward);
  measured(backward);
  measured(wave_of(grid, modes[1], false, {0.5, 2.0}));
  // A field that is no wave at all, so the weights are checked beyond the span of the modes.
  measured([](std::size_t u) { return Complex{std::sin(0.37 * static_cast<double>(u)), std::cos(1.3 * static_cast<double>(u))}; });
}

TEST(PortModes3d, ValueAtAdvancesTheWaveAlongTheNormal) {
  const auto setup = strip_setup(0.04);
  const auto mode = strip_modes(setup, 1).front();
  // transverse holds the Y component over the window with extent[0] cells per row, then the Z
  // component offset by extent[0] * extent[1]; j is row 17, column 20.
  const std::size_t l1 = mode.extent[0], j = 17 * l1 + 20;
  const std::array<std::size_t, 3> on{mode.plane, 20, 17}, beyond{mode.plane + 1, 20, 17}, below{0, 20, 17};
  const Complex kd = mode.propagation * mode.step;
  // One step of propagation along the normal: exp(i beta step).
  const Complex advance = std::exp(Complex{0, 1} * kd);
  // On the port plane the transverse Y value is the same for either direction.
  EXPECT_EQ(mode.value_at(Axis::Y, on, false), mode.transverse[j]);
  EXPECT_EQ(mode.value_at(Axis::Y, on, true), mode.transverse[j]);
  EXPECT_EQ(mode.value_at(Axis::Z, on, true), mode.transverse[l1 * mode.extent[1] + j]);
  // The backward wave's X component on the plane is the negated longitudinal sample divided by one
  // advance.
  EXPECT_LT(std::abs(mode.value_at(Axis::X, on, true) + mode.longitudinal[j] / advance), 1e-12 * std::abs(mode.longitudinal[j]));
  // One plane past the port multiplies by the advance; plane 0, two planes below, divides by its
  // square.
  EXPECT_LT(std::abs(mode.value_at(Axis::Y, beyond, false) - mode.transverse[j] * advance), 1e-12 * std::abs(mode.transverse[j]));
  EXPECT_LT(std::abs(mode.value_at(Axis::Y, below, false) - mode.transverse[j] / (advance * advance)),
            1e-12 * std::abs(mode.transverse[j]));
  // A y index equal to the window's extent lies outside it and panics.
  EXPECT_THROW((void)mode.value_at(Axis::Y, {2, l1, 0}, false), Panic);
}

TEST(PortModes3d, RefusalsAndCallersLimits) {
  const Grid3d grid{40, 8, 9, 0.1, 0.1, 0.1, 0, 0, 0};
  Boundaries3d b;
  // X has 10-cell PMLs at each end, Y zero-cell PMLs, and Z is Bloch-periodic with k = 0; k0 is
  // 4.0.
  b.axes = {AxisBoundary{Pml{10, 10}}, AxisBoundary{Pml{0, 0}}, AxisBoundary{Bloch{0.0}}};
  const auto lattice = Lattice::make(grid, b, 4.0);
  const std::vector<Complex> eps(3 * grid.cells(), Complex{2.0, 0.0});
  const CellRange y{0, 8}, z{0, 9};
  struct Case {
    Axis normal;
    std::size_t plane;
    std::array<CellRange, 2> window;
    const char* message;  // "" when accepted
  } cases[] = {
      {Axis::Z, 4, {CellRange{0, 40}, y}, "invalid fdfd port: a port normal to Z needs PMLs along it, not Bloch-periodic ends"},
      {Axis::X, 11, {y, z}, "invalid fdfd port: plane 11 must be two cells clear of the PMLs (10 and 10 cells) and the ends of 40 cells along X"},
      {Axis::X, 28, {y, z}, "invalid fdfd port: plane 28 must be two cells clear of the PMLs (10 and 10 cells) and the ends of 40 cells along X"},
      {Axis::X, 12, {y, z}, ""},
      {Axis::X, 27, {y, z}, ""},
      {Axis::X, 12, {CellRange{5, 7}, z}, "invalid fdfd port: the window along Y, cells 5 to 7, must have 3 cells or more on the grid's 8"},
      {Axis::X, 12, {CellRange{5, 8}, z}, ""},
      {Axis::X, 12, {CellRange{5, 9}, z}, "invalid fdfd port: the window along Y, cells 5 to 9, must have 3 cells or more on the grid's 8"},
      {Axis::X, 12, {CellRange{6, 5}, z}, "invalid fdfd port: the window along Y, cells 6 to 5, must have 3 cells or more on the grid's 8"},
      {Axis::X, 12, {y, CellRange{1, 9}}, "invalid fdfd port: a Bloch-periodic Z must be periodic (k = 0) and the window whole along it"},
  };
  for (const auto& c : cases) {
    // A count of 0 on an accepted port gives success with no modes.
    const auto modes = lattice.port_modes(eps, c.normal, c.plane, c.window, 0);
    EXPECT_EQ(modes ? std::string() : modes.error().message(), c.message) << c.plane;
    if (modes) {
      EXPECT_TRUE(modes->empty());
    }
  }
  Boundaries3d twisted = b;
  twisted.axes[2] = AxisBoundary{Bloch{0.5}};
  EXPECT_EQ(Lattice::make(grid, twisted, 4.0).port_modes(eps, Axis::X, 12, {y, z}, 0).error().message(),
            "invalid fdfd port: a Bloch-periodic Z must be periodic (k = 0) and the window whole along it");
  // Negative zero still counts as k = 0, so the port is accepted.
  twisted.axes[2] = AxisBoundary{Bloch{-0.0}};
  EXPECT_TRUE(Lattice::make(grid, twisted, 4.0).port_modes(eps, Axis::X, 12, {y, z}, 0));

  // A zero permittivity sample averages to NaN: refused, naming the unknown.
  auto holed = eps;
  // Y's permittivities start at grid.cells(); cell (12, 3, 4) is at 12 + 40 * (3 + 8 * 4) within
  // that block.
  holed[grid.cells() + 12 + 40 * (3 + 8 * 4)] = Complex{std::nan(""), 0.0};
  EXPECT_EQ(lattice.port_modes(holed, Axis::X, 12, {y, z}, 1).error().message(),
            "invalid fdfd port: the permittivity of E along Y at cell (12, 3, 4) must be finite, got NaN+0i");
  // A permittivity span one sample short panics rather than returning an error.
  EXPECT_THROW((void)lattice.port_modes(std::span(eps).first(eps.size() - 1), Axis::X, 12, {y, z}, 1), Panic);
}

TEST(PortModes3d, AmplitudesNeedTheModesOwnLattice) {
  const auto setup = strip_setup(0.04);
  const auto mode = strip_modes(setup, 1).front();
  const auto& grid = setup.lattice.grid();
  const auto zero = [](std::size_t) { return Complex{0.0, 0.0}; };
  auto expect_refused = [&](const Lattice& lattice, const ports::PortMode3d& m) {
    try {
      (void)lattice.mode_amplitudes(m, zero);
      ADD_FAILURE() << "accepted";
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(), "the mode must come from this problem's port_modes");
    }
  };
  // Moving k0 by one representable step, moving dx by one step, or moving the plane to the last
  // cell each make the mode foreign to the lattice, and mode_amplitudes must panic.
  expect_refused(Lattice::make(grid, setup.lattice.boundaries(), std::nextafter(mode.k0, 10.0)), mode);
  Grid3d longer = grid;
  longer.dx = std::nextafter(grid.dx, 1.0);
  expect_refused(Lattice::make(longer, setup.lattice.boundaries(), mode.k0), mode);
  auto last = mode;
  last.plane = grid.nx - 1;
  expect_refused(setup.lattice, last);
}
}  // namespace
}  // namespace quarnelite::fdfd::three
