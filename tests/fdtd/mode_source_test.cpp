/*
 * Tests the FDTD mode source and mode monitor on a slab guide. A mode is solved with FDFD on a
 * thin copy of the grid, moved to a plane, launched one way, and read back as forward and backward
 * amplitudes that are checked against the waveform's transform, a flux, and meep on a width step.
 * The refusal messages for bad planes, steps, sizes, waveforms, k0 and Bloch phases are checked
 * word for word. Sources and monitors are added before stepping, and mode_amplitudes is then read
 * with boundaries whose CPML along x matches the simulation's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "format/number.hpp"

#include "fdfd/three/solver3d.hpp"
#include "helpers.hpp"
#include "peer.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::ports::Direction;
using fdfd::three::Axis;
using fdfd::three::AxisBoundary;
using fdfd::three::Boundaries3d;
using fdfd::three::CellRange;
using fdfd::three::Grid3d;
using fdfd::three::ports::PortMode3d;
using namespace testing;
using Complex = std::complex<double>;
using Node = std::array<std::size_t, 3>;

// A slab guide along x (eps 4, 0.4 um thick, centred in y) in air, uniform
// along z: a two-dimensional problem on a one-cell periodic z.
constexpr double h = 0.05;
// 80 cells of 0.05 um make the cross-section 4 um wide; the CPML widths are in cells.
constexpr std::size_t ny = 80, pml_x = 12, pml_y = 10;
// The centre is ny h / 2 = 2 um, so permittivity 4 fills y in (1.8, 2.2) for every x and z.
double guide(double, double y, double) { return std::abs(y - ny * h / 2) < 0.2 ? 4.0 : 1.0; }

// FDFD boundaries that mirror guide_simulation: the zero Bloch phase on z matches its periodic
// one-cell z. A length of 0 along x solves the mode on the thin grid with no absorber along
// propagation; pml_x describes the full grid when amplitudes are read.
Boundaries3d lattice_boundaries(std::size_t pml_along_x) {
  Boundaries3d b;
  b.axes = {AxisBoundary{AxisBoundary::Pml{pml_along_x, pml_along_x}}, AxisBoundary{AxisBoundary::Pml{pml_y, pml_y}},
            AxisBoundary{AxisBoundary::Bloch{0.0}}};
  // The CPML's grading: R 1e-8, cubic, no real stretch.
  b.reflection = 1e-8;
  b.order = 3;
  b.kappa = 0;
  return b;
}

// CPML of 12 cells on x and 10 on y with one periodic z cell, the same layout that
// lattice_boundaries(pml_x) describes.
Simulation guide_simulation(std::size_t nx) {
  return make({nx, ny, 1, h, h, h, 0, 0, 0}, guide, {cpml(pml_x, pml_x), cpml(pml_y, pml_y), periodic()});
}

// The fundamental mode at the carrier's leapfrog wavenumber, solved on a thin
// copy of the grid and moved to `plane`.
PortMode3d fundamental(const Simulation& s, double f, std::size_t plane) {
  // Only the cross-section matters, so 8 cells along x suffice.
  const Grid3d thin{8, ny, 1, h, h, h, 0, 0, 0};
  // The mode has to be solved at the wavelength fdfd_wavelength gives for f: the Refusals test
  // shows that a k0 off by a relative 1e-8 is refused.
  const auto wavelength = s.fdfd_wavelength(*units::Frequency::natural(f));
  const auto setup = fdfd::three::Solver3d::setup(thin, guide, lattice_boundaries(0), *wavelength);
  // The cross-section covers all ny rows and the single z cell; front() takes the first mode
  // returned.
  auto modes = setup->lattice.port_modes(setup->eps, Axis::X, 3, {CellRange{0, ny}, CellRange{0, 1}}, 1);
  auto mode = modes->front();
  // Only the plane changes: the guide is the same along x, so the profile holds at any plane.
  mode.plane = plane;
  return mode;
}

TEST(ModeSource, LaunchesOneWayAndReadsBackAsTheMode) {
  const double f = 0.5;
  auto s = guide_simulation(80);
  // The source sits 12 cells past the x CPML, upstream lies between them, and downstream is 26
  // cells past the source, the distance used in the expected phase.
  const std::size_t source = 24, upstream = 18, downstream = 50;
  const auto mode = fundamental(s, f, source);
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 8.0, 30.0}};
  ASSERT_TRUE(s.add_mode_source(mode, Direction::Forward, w));
  auto up = mode, down = mode;
  up.plane = upstream;
  down.plane = downstream;
  const std::vector<PortMode3d> both{up, down};
  const auto group = s.add_mode_monitor(both);
  ASSERT_TRUE(group);
  // The flux is taken at the monitor's own frequency, so that flux and amplitude compare at one f.
  const std::vector<double> frequency{s.monitors.modes()[*group][0].dft.frequencies[0]};
  const auto flux = s.add_flux({Axis::X, downstream, {}}, frequency);
  ASSERT_TRUE(flux);
  Complex transform{0, 0};
  // Runs to a time of 100 in natural units, whatever dt is.
  const auto steps = static_cast<std::size_t>(std::ceil(100.0 / s.dt));
  // n starts at 1 because after step n the time is n dt; transform is a rectangle-rule sum of W(t)
  // dt e^{i 2 pi f t}, with the sign the expected amplitude is built on.
  for (std::size_t n = 1; n <= steps; ++n) {
    s.step();
    const double t = static_cast<double>(n) * s.dt;
    transform += w.complex_at(t) * s.dt * std::exp(Complex{0, two_pi * frequency[0] * t});
  }
  // pml_x here, because the amplitudes are read on the full grid with its x CPML.
  const auto amplitudes = s.mode_amplitudes(*group, lattice_boundaries(pml_x));
  // The launched wave is (1/2) W(f) times the mode placed at the source; the
  // downstream monitor's mode sits 26 cells further on.
  const Complex expected = 0.5 * transform * std::exp(Complex{0, 1} * mode.propagation * h * 26.0);
  // Index 1 is the downstream monitor, from the order of `both`.
  const auto [forward, backward] = amplitudes[1];
  EXPECT_LT(std::abs(forward / expected - 1.0), 1e-2);
  EXPECT_LT(std::abs(backward), 1e-3 * std::abs(forward));
  EXPECT_LT(std::abs(amplitudes[0].first), 1e-3 * std::abs(forward));   // nothing forward behind the source
  EXPECT_LT(std::abs(amplitudes[0].second), 1e-3 * std::abs(forward));  // and nothing leaks backward
  // The flux through the downstream plane equals |forward|^2 times the mode's power to 1e-3.
  EXPECT_LT(std::abs(s.flux(*flux)[0] / (std::norm(forward) * mode.power) - 1), 1e-3);
}

// A hand-made mode record of zeros for the grid's cross-section normal to
// `normal`: enough for the checks, and it injects nothing.
PortMode3d blank(const Grid3d& g, Axis normal, std::size_t plane, double k0) {
  // The extent takes the other two axes in cyclic order: normal X gives (ny, nz) = (6, 5), Y gives
  // (nz, nx), Z gives (nx, ny).
  const std::array<std::size_t, 3> n{g.nx, g.ny, g.nz};
  const std::array<double, 3> d{g.dx, g.dy, g.dz};
  const std::size_t a = fdfd::three::index(normal);
  PortMode3d mode;
  mode.extent = {n[(a + 1) % 3], n[(a + 2) % 3]};
  // Two transverse components per cell, one longitudinal; all zero, so a source built from it
  // injects nothing.
  mode.transverse.assign(2 * mode.extent[0] * mode.extent[1], Complex{0, 0});
  mode.longitudinal.assign(mode.extent[0] * mode.extent[1], Complex{0, 0});
  mode.plane = plane;
  mode.k0 = k0;
  // The step equals the grid spacing along the normal, so the plane check passes; propagation is
  // simply set to k0.
  mode.step = d[a];
  mode.propagation = k0;
  mode.normal = normal;
  return mode;
}

TEST(ModeSource, Refusals) {
  const Grid3d grid{10, 6, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  auto s = make(grid, uniform(1), {wall(), cpml(1, 2), periodic()});
  const double f = 0.5;
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 8.0, 30.0}};
  // The wavenumber of f under the leapfrog dispersion, which the source compares with the mode's
  // k0.
  const double k0 = (2 / s.dt) * std::sin(std::numbers::pi * f * s.dt);
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  auto other_step = blank(grid, Axis::X, 4, k0);
  // One ulp above 0.1 is still refused, so the spacing is compared exactly.
  other_step.step = std::nextafter(0.1, 1.0);
  auto other_size = blank(grid, Axis::X, 4, k0);
  // The swapped extent (5, 6) against the grid's (6, 5) is refused.
  other_size.extent = {5, 6};
  // Along X the ends are walls with no CPML, so planes 1 and 8 pass and 0 and 9 fail; along Y the
  // CPMLs take cells 0 and 4 to 5, so only plane 2 with its next plane 3 is clear. The huge plane
  // is printed in full.
  struct Case {
    PortMode3d mode;
    Waveform waveform;
    const char* message;
  } cases[] = {
      {blank(grid, Axis::X, 1, k0), w, ""},
      {blank(grid, Axis::X, 8, k0), w, ""},
      {blank(grid, Axis::X, 0, k0), w, "invalid fdtd: the mode's plane 0 and the next must be clear of the CPMLs (0 and 0 cells) and the ends of 10 cells along X"},
      {blank(grid, Axis::X, 9, k0), w, "invalid fdtd: the mode's plane 9 and the next must be clear of the CPMLs (0 and 0 cells) and the ends of 10 cells along X"},
      {blank(grid, Axis::Y, 1, k0), w, "invalid fdtd: the mode's plane 1 and the next must be clear of the CPMLs (1 and 2 cells) and the ends of 6 cells along Y"},
      {blank(grid, Axis::Y, 2, k0), w, ""},
      {blank(grid, Axis::Y, 3, k0), w, "invalid fdtd: the mode's plane 3 and the next must be clear of the CPMLs (1 and 2 cells) and the ends of 6 cells along Y"},
      {blank(grid, Axis::Y, huge, k0), w, "invalid fdtd: the mode's plane 18446744073709551615 and the next must be clear of the CPMLs (1 and 2 cells) and the ends of 6 cells along Y"},
      {blank(grid, Axis::Z, 2, k0), w, "invalid fdtd: a mode source normal to Z needs ends along it, not periodic ones"},
      {other_step, w, "invalid fdtd: the mode's plane must be this grid's: solve it with FDFD on the same grid"},
      {other_size, w, "invalid fdtd: the mode's plane must be this grid's: solve it with FDFD on the same grid"},
      {blank(grid, Axis::X, 4, k0), Waveform{Waveform::DifferentiatedGaussian{2.0, 6.0}},
       "invalid fdtd: the mode needs a waveform with a carrier (a Gaussian or a continuous wave)"},
  };
  // An empty message means the call is expected to succeed.
  for (const auto& c : cases) {
    const auto added = s.add_mode_source(c.mode, Direction::Forward, c.waveform);
    EXPECT_EQ(added ? std::string() : added.error().message(), c.message);
  }
  // The accepted cases add no current, because their phasors are all zero.
  EXPECT_TRUE(s.currents.empty());  // zero phasors are dropped
  // k0 one part in 1e8 too high is refused.
  const auto mismatch = s.add_mode_source(blank(grid, Axis::X, 4, k0 * (1 + 1e-8)), Direction::Forward, w);
  ASSERT_FALSE(mismatch);
  EXPECT_NE(mismatch.error().message().find("the mode was solved at k0 = "), std::string::npos);

  // periodic(0.5) gives z a Bloch phase, which the source refuses.
  auto twisted = make(grid, uniform(1), {wall(), cpml(1, 2), periodic(0.5)});
  EXPECT_EQ(twisted.add_mode_source(blank(grid, Axis::X, 4, k0), Direction::Forward, w).error().message(),
            "invalid fdtd: a mode source needs real fields: with a Bloch phase, launch a Current with it instead");
}

// A Forward plane at m joins tangential E at node m (total) with tangential
// H at node m - 1 (at m - 1/2, scattered); a Backward one E at m + 1 with H
// at m + 1 (at m + 3/2).
TEST(SurfaceLinks, PlaneLinksJoinTheTwoTangentialLayers) {
  const Grid3d grid{8, 5, 4, 0.1, 0.1, 0.1, 0, 0, 0};
  auto s = make(grid, uniform(2), {wall(), wall(), periodic()});
  const std::size_t m = 3;
  // x from m - 1 to m + 3 holds both layers for both directions: forward E at 3 and H at 2,
  // backward E and H at 4.
  const std::array<std::pair<std::size_t, std::size_t>, 3> box{{{m - 1, m + 3}, {0, 5}, {0, 4}}};
  for (const auto direction : {Direction::Forward, Direction::Backward}) {
    const sources::Side side{sources::PlaneSide{Axis::X, m, direction}};
    const auto links = s.links(box, side);
    ASSERT_FALSE(links.empty());
    const std::size_t e_node = direction == Direction::Forward ? m : m + 1;
    const std::size_t h_node = direction == Direction::Forward ? m - 1 : m + 1;
    for (const auto& l : links) {
      // Component 0 is x, the plane's normal, so only tangential components take part.
      EXPECT_NE(l.target_component, 0);
      EXPECT_NE(l.source_component, 0);
      EXPECT_NE(l.target_field, l.source_field);
      const std::size_t target_x = l.target_cell % grid.nx;
      const Node& source = l.source_node;
      EXPECT_EQ(target_x, l.target_field == Field::E ? e_node : h_node);
      EXPECT_EQ(source[0], l.source_field == Field::E ? e_node : h_node);
      const std::array<std::size_t, 3> target{target_x, (l.target_cell / grid.nx) % grid.ny,
                                              l.target_cell / (grid.nx * grid.ny)};
      // Each link joins a point on the total side with one on the other side.
      EXPECT_NE(side.total(l.target_field, l.target_component, target),
                side.total(l.source_field, l.source_component, source));
      // Walls: no E point with a zero coefficient takes part.
      if (l.target_field == Field::E) {
        EXPECT_NE(s.e_coefficient[l.target_component][l.target_cell], 0);
      }
    }
    // The medium is uniform(2), so uniform accepts 2.0 and refuses 2.5; an empty list counts as
    // uniform for any value.
    EXPECT_TRUE(s.uniform(links, 2.0));
    EXPECT_FALSE(s.uniform(links, 2.5));
  }
  // An empty x range in the box yields no links.
  EXPECT_TRUE(s.links({{{2, 2}, {0, 5}, {0, 4}}}, sources::Side{sources::PlaneSide{Axis::X, m, Direction::Forward}})
                  .empty());
  EXPECT_TRUE(s.uniform({}, 7.0));

  // Contributions that cancel are dropped, and a pass left empty makes no set.
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(0.5), 8.0, 30.0}};
  // The first two links have equal targets and opposite weights, so they cancel and leave no E
  // set.
  const std::vector<sources::SurfaceLink> cancelling{
      {1, 7, 0.5, {1, 1, 0}, 2, Field::E, Field::H},
      {1, 7, -0.5, {1, 1, 0}, 2, Field::E, Field::H},
      {2, 3, 2.0, {0, 0, 1}, 1, Field::H, Field::E},
      {0, 1, 1.0, {0, 0, 1}, 1, Field::H, Field::E},
  };
  // The E-source callback gives {1, 2}, which is scaled by each weight: 1 gives {1, 2}, 2 gives
  // {2, 4}. The entries come out in the order of their first two fields, not the input order.
  const auto sets = s.phasor_surface(
      cancelling, [](std::uint8_t, const Node&) { return Complex{1, 2}; },
      [](std::uint8_t, const Node&) { return Complex{3, 0}; }, w);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].field, Field::H);
  ASSERT_EQ(sets[0].entries.size(), 2u);
  EXPECT_EQ(sets[0].entries[0], (sources::Entry{0, 1, Complex{1, 2}}));
  EXPECT_EQ(sets[0].entries[1], (sources::Entry{2, 3, Complex{2, 4}}));
}

TEST(ModeMonitor, RefusalsAllOrNothingAndFrequency) {
  const Grid3d grid{10, 6, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  auto s = make(grid, uniform(1), {wall(), cpml(1, 2), periodic()});
  // A plain DFT added first, so the order of monitors.all() can be checked.
  ASSERT_TRUE(s.add_dft({0, 0, 0}, {1, 1, 1}, std::vector<double>{0.5}));
  // At k0 = 2 / dt, sin(pi f dt) would have to reach 1; this value, 0 and NaN are all refused.
  const double limit = 2 / s.dt;  // k0 dt / 2 = 1
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  auto other_step = blank(grid, Axis::Y, 2, 3.0);
  // Twice the grid's spacing of 0.1.
  other_step.step = 0.2;
  struct Case {
    std::vector<PortMode3d> modes;
    std::string message;
  } cases[] = {
      {{}, "invalid fdtd: a mode monitor needs at least one mode"},
      {{blank(grid, Axis::X, 8, 3.0), blank(grid, Axis::X, 9, 3.0)},
       "invalid fdtd: a mode's plane and the next must be this grid's: solve it with FDFD on the same grid"},
      {{blank(grid, Axis::Z, huge, 3.0)},
       "invalid fdtd: a mode's plane and the next must be this grid's: solve it with FDFD on the same grid"},
      {{other_step}, "invalid fdtd: a mode's plane and the next must be this grid's: solve it with FDFD on the same grid"},
      {{blank(grid, Axis::X, 2, 0.0)}, "invalid fdtd: the mode's k0 = 0 rad/µm is beyond the time step's Nyquist frequency"},
      {{blank(grid, Axis::X, 2, limit)},
       ("invalid fdtd: the mode's k0 = " + format::shortest(limit) + " rad/µm is beyond the time step's Nyquist frequency")},
      {{blank(grid, Axis::X, 2, std::nan(""))},
       "invalid fdtd: the mode's k0 = NaN rad/µm is beyond the time step's Nyquist frequency"},
  };
  // Each refused call leaves no group behind: in the second case plane 8 alone is valid, yet
  // neither mode is added.
  for (const auto& c : cases) {
    const auto added = s.add_mode_monitor(c.modes);
    EXPECT_EQ(added ? std::string() : added.error().message(), c.message);
    EXPECT_TRUE(s.monitors.modes().empty());
  }
  // Just below the limit is accepted. Monitors accept Y plane 0 and a Z normal on the periodic z,
  // both of which the source refuses.
  const std::vector<PortMode3d> three{blank(grid, Axis::X, 8, 3.0), blank(grid, Axis::Y, 0, std::nextafter(limit, 0.0)),
                                      blank(grid, Axis::Z, 3, 5.0)};
  const auto group = s.add_mode_monitor(three);
  ASSERT_TRUE(group);
  EXPECT_EQ(*group, 0u);
  ASSERT_EQ(s.monitors.modes()[0].size(), 3u);
  for (const auto& monitor : s.monitors.modes()[0]) {
    const double fm = monitor.dft.frequencies[0];
    // Each monitor's frequency inverts k0 = (2 / dt) sin(pi f dt) to 1e-12.
    EXPECT_NEAR((2 / s.dt) * std::sin(std::numbers::pi * fm * s.dt), monitor.mode.k0, 1e-12 * monitor.mode.k0);
    ASSERT_EQ(monitor.dft.series.size(), 3u);
  }
  // The transforms accumulate after the plain ones, in group order.
  const auto all = s.monitors.all();
  // One plain DFT plus the three mode transforms.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], &s.monitors.dfts()[0]);
  EXPECT_EQ(all[3], &s.monitors.modes()[0][2].dft);
  s.step();
  EXPECT_EQ(s.mode_amplitudes(*group, lattice_boundaries(0)).size(), 3u);
  // Group 1 does not exist; that is an internal fault, so it panics instead of returning an error.
  EXPECT_THROW((void)s.mode_amplitudes(1, lattice_boundaries(0)), Panic);
}

struct GuideRun {
  // Amplitudes scaled by sqrt(power), so that their squares are powers and ratios compare directly
  // with meep's.
  double behind_backward, before_forward, before_backward, after_forward;  // |amplitude| sqrt(power)
};

// The slab guide of permittivity 4 in air, `width_in` wide below node `step`
// and `width_out` above it, at `resolution` cells per um: the fundamental mode
// launched at `source`, read behind it, before the step and after it.
struct StepGuide {
  double resolution, width_in, width_out;
  std::size_t nx, ny, pml_x, pml_y, step, source, behind, before, after;

  // Cell size in um.
  double h() const { return 1 / resolution; }
  fdfd::three::Permittivity permittivity() const {
    const double y0 = static_cast<double>(ny) * h() / 2, x_step = static_cast<double>(step) * h();
    const double in = width_in / 2, out = width_out / 2;
    // Points with x before the step see width_in, the rest width_out.
    return [=](double x, double y, double) { return std::abs(y - y0) < (x < x_step ? in : out) ? 4.0 : 1.0; };
  }
  Boundaries3d boundaries(std::size_t along_x) const {
    Boundaries3d b;
    b.axes = {AxisBoundary{AxisBoundary::Pml{along_x, along_x}}, AxisBoundary{AxisBoundary::Pml{pml_y, pml_y}},
              AxisBoundary{AxisBoundary::Bloch{0.0}}};
    b.reflection = 1e-8;
    b.order = 3;
    b.kappa = 0;
    return b;
  }
  // The fundamental mode of the guide `width` wide, on a thin grid, at plane.
  PortMode3d mode(const Simulation& s, double f, double width, std::size_t plane) const {
    const Grid3d thin{8, ny, 1, h(), h(), h(), 0, 0, 0};
    const double y0 = static_cast<double>(ny) * h() / 2;
    const auto eps = [=](double, double y, double) { return std::abs(y - y0) < width / 2 ? 4.0 : 1.0; };
    const auto setup = fdfd::three::Solver3d::setup(thin, eps, boundaries(0), *s.fdfd_wavelength(*units::Frequency::natural(f)));
    auto mode = setup->lattice.port_modes(setup->eps, Axis::X, 3, {CellRange{0, ny}, CellRange{0, 1}}, 1)->front();
    mode.plane = plane;
    return mode;
  }
  GuideRun ours(double f) const {
    auto s = make({nx, ny, 1, h(), h(), h(), 0, 0, 0}, permittivity(), {cpml(pml_x, pml_x), cpml(pml_y, pml_y), periodic()});
    // The launched mode is the narrow guide's; the mode after the step is solved for width_out.
    const auto launched = mode(s, f, width_in, source);
    EXPECT_TRUE(s.add_mode_source(launched, Direction::Forward,
                                  Waveform{Waveform::Gaussian{*units::Frequency::natural(f), 8.0, 30.0}}));
    auto behind_mode = launched, before_mode = launched;
    behind_mode.plane = behind;
    before_mode.plane = before;
    const auto after_mode = mode(s, f, width_out, after);
    const std::vector<PortMode3d> monitored{behind_mode, before_mode, after_mode};
    const auto group = s.add_mode_monitor(monitored);
    // Runs to a time of 140 in natural units.
    const auto steps = static_cast<std::size_t>(std::ceil(140.0 / s.dt));
    for (std::size_t n = 0; n < steps; ++n) s.step();
    const auto a = s.mode_amplitudes(*group, boundaries(pml_x));
    const double p_in = std::sqrt(launched.power), p_out = std::sqrt(after_mode.power);
    // a[0] is behind the source, a[1] before the step and a[2] after it; .first is forward and
    // .second backward.
    return {std::abs(a[0].second) * p_in, std::abs(a[1].first) * p_in, std::abs(a[1].second) * p_in,
            std::abs(a[2].first) * p_out};
  }
  std::optional<GuideRun> meep(double f) const {
    // Passes every geometry value to the meep script, with 4 as the guide's permittivity, and
    // keeps the rows it prints that start with "COEF ".
    const auto rows = run_peer("meep_mode_guide.py",
                               fmt::format("{} {} {} {} {} 4 {} {} {} {} {} {} {} {}", resolution, nx, ny, pml_x, pml_y,
                                           width_in, width_out, step, source, behind, before, after, f),
                               "COEF ");
    // Anything other than one row of four numbers counts as no result.
    if (rows.size() != 1 || rows[0].size() != 4) return std::nullopt;
    return GuideRun{rows[0][0], rows[0][1], rows[0][2], rows[0][3]};
  }
};

// meep's EigenModeSource and mode coefficients on the same guide and grid:
// our launch leaks no more backward, and a width step transmits and
// reflects the same power to 1e-2, closer on the finer grid.
TEST(ModeSource, AgreesWithMeepOnAGuideWithAWidthStep) {
  // Skips when the peer tools are unavailable.
  if (const auto missing = peers_missing()) GTEST_SKIP() << *missing;
  const double f = 0.5;
  double previous = 1;
  for (const double resolution : {20.0, 40.0}) {
    // Rounds um to whole cells: at resolution 20, 6 um gives 120 cells and 0.6 um gives 12.
    const auto cells = [&](double um) { return static_cast<std::size_t>(std::lround(um * resolution)); };
    // In um: nx 6, ny 4, pml_x 0.6, pml_y 0.5, step at 3.5, source at 1.5, behind at 1.0, before
    // at 2.5, after at 4.5.
    const StepGuide straight{resolution, 0.4, 0.4, cells(6), cells(4), cells(0.6), cells(0.5), cells(3.5),
                             cells(1.5), cells(1.0), cells(2.5), cells(4.5)};
    StepGuide widened = straight;
    widened.width_out = 0.8;
    const auto peer_straight = straight.meep(f);
    const auto peer_step = widened.meep(f);
    ASSERT_TRUE(peer_straight && peer_step) << "meep_mode_guide.py gave no coefficients";
    const auto ours_straight = straight.ours(f);
    const auto ours_step = widened.ours(f);
    // Backward amplitude behind the source relative to the forward one before the step: the
    // launch's one-way leak.
    const double our_leak = ours_straight.behind_backward / ours_straight.before_forward;
    const double peer_leak = peer_straight->behind_backward / peer_straight->before_forward;
    EXPECT_LE(our_leak, peer_leak) << resolution;
    // Transmitted and reflected power as fractions of the incident power measured before the step.
    const auto t2 = [](const GuideRun& r) { return std::pow(r.after_forward / r.before_forward, 2); };
    const auto r2 = [](const GuideRun& r) { return std::pow(r.before_backward / r.before_forward, 2); };
    const double gap = std::max(std::abs(t2(ours_step) - t2(*peer_step)), std::abs(r2(ours_step) - r2(*peer_step)));
    std::printf("resolution %g: leak %.3g (meep %.3g), |t|^2 %.5f (meep %.5f), |r|^2 %.5f (meep %.5f)\n", resolution,
                our_leak, peer_leak, t2(ours_step), t2(*peer_step), r2(ours_step), r2(*peer_step));
    EXPECT_LT(gap, 1e-2) << resolution;
    // The gap must shrink from resolution 20 to 40; `previous` starts at 1, above any gap that
    // passed the 1e-2 check.
    EXPECT_LT(gap, previous) << resolution;
    previous = gap;
  }
}

}  // namespace
}  // namespace quarnelite::fdtd
