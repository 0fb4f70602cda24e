// The planner's arithmetic on plain inputs: grid, boundaries, time step,
// spectrum, pulse, stop rule, component words and the item key check. Each
// expected value is worked by hand (or by the formula beside it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "job/fdtd/component.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/pulse.hpp"
#include "job/fdtd/stop.hpp"
#include "job/fdtd/view.hpp"
#include "panic.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;
// Non-finite values, used to check that each numeric refusal also catches NaN and infinity.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Gives "ok" on success and the error's message otherwise, so success and failure both compare as
// strings.
template <typename T>
std::string fails_with(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

// grid_of takes the x and y windows, the step in nm (250 nm = 0.25 um), whether the job is 3-D,
// the layer's z interval and then the z window.
TEST(FdtdGrid, CellsCoverTheWindowExactly) {
  // 0.625 um at 0.25 um is 2.5 cells: rounded half away from zero to 3.
  const auto g = grid_of({0, 0.625}, {-1, 1}, 250, true, {0, 0.22}, {-0.5, 0.5});
  // The cell count is the rounded length / step, and the step is then length / count, so the cells
  // end exactly at the window's edge.
  EXPECT_EQ(g.nx, 3u);
  EXPECT_EQ(g.dx, 0.625 / 3);
  EXPECT_EQ(g.x0, 0);
  // 2 um / 0.25 um = 8 exactly, so dy stays 0.25.
  EXPECT_EQ(g.ny, 8u);
  EXPECT_EQ(g.dy, 0.25);
  EXPECT_EQ(g.y0, -1);
  // 1 um / 0.25 um = 4.
  EXPECT_EQ(g.nz, 4u);
  EXPECT_EQ(g.dz, 0.25);
  EXPECT_EQ(g.z0, -0.5);
}

// In 2-D, x and y get 2 / 0.02 = 100 and 1 / 0.02 = 50 cells; z gets one cell of 0.02 um centred
// on the layer's middle 0.125, so z0 = 0.125 - 0.01.
TEST(FdtdGrid, TwoDimensionalJobHasOneCellOnTheLayersMiddle) {
  const auto g = grid_of({0, 2}, {0, 1}, 20, false, {0, 0.25}, {-1, 1.25});
  EXPECT_EQ(g.nx, 100u);
  EXPECT_EQ(g.ny, 50u);
  EXPECT_EQ(g.nz, 1u);
  EXPECT_EQ(g.dz, 0.02);
  EXPECT_EQ(g.z0, 0.125 - 0.01);
}

// 1e18 um at 0.001 um is 1e21 cells, which is more than std::size_t can hold.
TEST(FdtdGrid, CountsSaturateInsteadOfWrapping) {
  // A z window of 1e18 um at 1 nm: 1e21 cells along z, beyond 64 bits.
  const auto g = grid_of({0, 10}, {0, 10}, 1, true, {0, 1e18}, {-1, 1e18});
  EXPECT_EQ(g.nz, std::numeric_limits<std::size_t>::max());
  // cell_count multiplies the three counts and saturates at the largest std::uint64_t instead of
  // wrapping.
  EXPECT_EQ(cell_count(g), std::numeric_limits<std::uint64_t>::max());
  fdfd::three::Grid3d small;
  small.nx = 200;
  small.ny = 100;
  small.nz = 1000;
  // 200 * 100 * 1000 = 2e7.
  EXPECT_EQ(cell_count(small), 20000000u);
  // 2^40 * 2^24 * 1 = 2^64, one past the largest std::uint64_t.
  small.nz = std::uint64_t{1} << 40;
  small.ny = std::uint64_t{1} << 24;
  small.nx = 1;
  EXPECT_EQ(cell_count(small), std::numeric_limits<std::uint64_t>::max());  // 2^64
}

// Cubic cells of 0.05 um with only the counts chosen; the origin keeps its default.
fdfd::three::Grid3d grid(std::size_t nx, std::size_t ny, std::size_t nz) {
  fdfd::three::Grid3d g;
  g.nx = nx, g.ny = ny, g.nz = nz;
  g.dx = g.dy = g.dz = 0.05;
  return g;
}

// boundaries_of takes the written boundaries, whether the job is 3-D, the CPML cells per end and
// the grid, and returns the three axis boundaries with the CPML's parameters; by default each axis
// has a CPML of that many cells at each end.
TEST(FdtdBoundaries, CpmlsNeedRoomAndWallsDoNot) {
  // 44 cells hold 2 * 20 CPML cells plus the 4 left over, which passes; 43 cells fail.
  const auto ok = boundaries_of(std::nullopt, true, 20, grid(44, 44, 44));
  ASSERT_TRUE(ok) << ok.error().message();
  for (const Boundary& b : ok->first) EXPECT_EQ(b, (Boundary{Boundary::Cpml{20, 20}}));
  // The CPML parameters are compared through their debug text.
  EXPECT_EQ(ok->second.debug(), "Cpml { reflection: 1e-8, sigma: None, order: 3.0, kappa: 1.0, alpha: 0.0 }");
  EXPECT_EQ(fails_with(boundaries_of(std::nullopt, true, 20, grid(44, 43, 44))),
            "can't read task: CPMLs of 20 cells at each end leave nothing of the 43 cells along y");
  // 2 pml_cells + 4 wraps round to 2 here; the comparison must not.
  EXPECT_EQ(fails_with(boundaries_of(std::nullopt, true, std::numeric_limits<std::uint64_t>::max(), grid(44, 44, 44))),
            "can't read task: CPMLs of 18446744073709551615 cells at each end leave nothing of the 44 cells along x");
  // Even without CPML, an axis of 3 cells is refused because 0 + 4 exceeds it.
  EXPECT_EQ(fails_with(boundaries_of(std::nullopt, true, 0, grid(3, 4, 4))),
            "can't read task: CPMLs of 0 cells at each end leave nothing of the 3 cells along x");
  // A wall is a CPML of zero cells and periodic is Bloch with wavenumber 0; neither needs room, so
  // a 2 by 1 by 2 grid passes.
  const auto walls = boundaries_of(BoundarySpec{"wall", "periodic", "wall", std::nullopt}, true, 20, grid(2, 1, 2));
  ASSERT_TRUE(walls);
  EXPECT_EQ(walls->first[0], (Boundary{Boundary::Cpml{0, 0}}));
  EXPECT_EQ(walls->first[1], (Boundary{Boundary::Bloch{0}}));
  EXPECT_EQ(walls->first[2], (Boundary{Boundary::Cpml{0, 0}}));
}

// In a 2-D job: x periodic with wavenumber 0.5, y a CPML by default, z always periodic with
// wavenumber 0.
TEST(FdtdBoundaries, BlochWavenumbersAndRefusals) {
  const auto g = grid(50, 50, 50);
  const auto periodic = boundaries_of(BoundarySpec{"periodic", std::nullopt, std::nullopt, Triple{0.5, 0, 0}}, false, 20, g);
  ASSERT_TRUE(periodic);
  EXPECT_EQ(periodic->first[0], (Boundary{Boundary::Bloch{0.5}}));
  EXPECT_EQ(periodic->first[1], (Boundary{Boundary::Cpml{20, 20}}));
  EXPECT_EQ(periodic->first[2], (Boundary{Boundary::Bloch{0}}));
  // Each written spec with the message it must be refused with; boundary words are case-sensitive
  // and a nonzero wavenumber needs periodic sides.
  const std::pair<BoundarySpec, std::string> cases[] = {
      {{std::nullopt, std::nullopt, "wall", std::nullopt},
       "boundaries.z is for a 3D job: a 2D job is periodic along z"},
      {{std::nullopt, std::nullopt, std::nullopt, Triple{0, nan, 0}},
       "the Bloch wavenumber along y must be a number, got NaN"},
      {{std::nullopt, std::nullopt, std::nullopt, Triple{0.5, 0, 0}},
       "a Bloch wavenumber along x needs periodic sides there"},
      {{std::nullopt, "wall", std::nullopt, Triple{0, -1, 0}}, "a Bloch wavenumber along y needs periodic sides there"},
      {{"Periodic", std::nullopt, std::nullopt, std::nullopt},
       "unknown boundary \"Periodic\" along x: cpml, wall or periodic"},
      {{std::nullopt, std::nullopt, std::nullopt, Triple{0, 0, inf}},
       "the Bloch wavenumber along z must be a number, got inf"},
      {{std::nullopt, std::nullopt, std::nullopt, Triple{0, 0, 1}},
       "a 2D job has no Bloch wavenumber along z: it is uniform there"},
  };
  for (const auto& [written, message] : cases) {
    // All cases are read as a 2-D job with 20 CPML cells on the 50-cell grid.
    EXPECT_EQ(fails_with(boundaries_of(written, false, 20, g)), "can't read task: " + message);
  }
  // In 3-D the z side is read like the others.
  EXPECT_EQ(fails_with(boundaries_of(BoundarySpec{std::nullopt, std::nullopt, "open", std::nullopt}, true, 20, g)),
            "can't read task: unknown boundary \"open\" along z: cpml, wall or periodic");
}

// time_step divides the Courant number by sqrt of the summed 1 / d^2 over the axes it counts; a
// periodic axis of one cell is left out.
TEST(FdtdTimeStep, LeavesOutOneCellPeriodicAxes) {
  Boundaries b{Boundary{Boundary::Cpml{20, 20}}, Boundary{Boundary::Cpml{20, 20}}, Boundary{Boundary::Bloch{0}}};
  auto g = grid(100, 100, 1);
  g.dz = 0.02;
  // Only x and y: 0.9 / sqrt(2 / 0.05^2).
  EXPECT_DOUBLE_EQ(time_step(g, b, 0.9), 0.031819805153394644);
  // A one-cell z between walls counts.
  b[2] = Boundary{Boundary::Cpml{0, 0}};
  // With walls the single z cell of 0.02 um adds 1 / 0.02^2 = 2500 to the 400 + 400 of x and y.
  EXPECT_DOUBLE_EQ(time_step(g, b, 1), 1 / std::sqrt(400.0 + 400.0 + 2500.0));
  // Many periodic z cells count too.
  g.nz = 4;
  b[2] = Boundary{Boundary::Bloch{0.3}};
  // Four periodic cells count, so the sum is again 3300.
  EXPECT_DOUBLE_EQ(time_step(g, b, 1), 1 / std::sqrt(3300.0));
}

// spectrum_of returns the centre wavelength alone when no spectrum is written, otherwise points
// spaced evenly from from_um to to_um in the written order.
TEST(FdtdSpectrum, WavelengthsAndRefusals) {
  EXPECT_EQ(*spectrum_of(std::nullopt, 1.55), std::vector<double>{1.55});
  // 2 to 1 um in 5 points steps by -0.25 um.
  EXPECT_EQ(*spectrum_of(SpectrumSpec{2, 1, 5}, 1.55), (std::vector<double>{2, 1.75, 1.5, 1.25, 1}));
  EXPECT_EQ(*spectrum_of(SpectrumSpec{1, 2, 3}, 1.55), (std::vector<double>{1, 1.5, 2}));
  // A single point is from_um; to_um does not appear.
  EXPECT_EQ(*spectrum_of(SpectrumSpec{1.5, 1.6, 1}, 1.55), std::vector<double>{1.5});
  EXPECT_EQ(spectrum_of(SpectrumSpec{1, 2, 1000}, 1.55)->size(), 1000u);
  const std::string needs = "can't read task: the spectrum needs positive from_um and to_um and at least 1 point";
  // Zero points, infinite, negative and NaN ends all give the same message.
  EXPECT_EQ(fails_with(spectrum_of(SpectrumSpec{1.5, 1.6, 0}, 1.55)), needs);
  EXPECT_EQ(fails_with(spectrum_of(SpectrumSpec{1.5, inf, 1}, 1.55)), needs);
  EXPECT_EQ(fails_with(spectrum_of(SpectrumSpec{-1.5, 1.6, 2}, 1.55)), needs);
  EXPECT_EQ(fails_with(spectrum_of(SpectrumSpec{1.5, nan, 1}, 1.55)), needs);
  // 1000 points pass, as shown above, and 1001 fail.
  EXPECT_EQ(fails_with(spectrum_of(SpectrumSpec{1.5, 1.6, 1001}, 1.55)),
            "can't read task: the spectrum's points must be at most 1000, got 1001");
}

// bandwidth is 5% of f0 for one wavelength and otherwise twice the largest distance in frequency
// between f0 and a spectrum point.
TEST(FdtdPulse, BandAndWaveform) {
  const double f0 = 1 / 1.55;
  const double one[] = {1.55};
  EXPECT_EQ(bandwidth(one, f0), 0.05 * f0);
  // 1.5 to 1.6 in 11 points: D = 1/1.5 - 1/1.55, the farther end.
  std::vector<double> eleven = *spectrum_of(SpectrumSpec{1.5, 1.6, 11}, 1.55);
  // 1/1.5 - 1/1.55 = 0.0215 beats 1/1.55 - 1/1.6 = 0.0202, so the 1.5 um end sets the width.
  EXPECT_DOUBLE_EQ(bandwidth(eleven, f0), 2 * (1 / 1.5 - 1 / 1.55));
  EXPECT_DOUBLE_EQ(bandwidth(eleven, f0), 0.043010752688172005);
  const double with_nan[] = {nan, 1.5};
  // The NaN point does not change the result, which comes from 1.5 um alone.
  EXPECT_EQ(bandwidth(with_nan, f0), 2 * std::fabs(1 / 1.5 - f0));

  // pulse gives a Gaussian waveform with frequency f0, a width worked from the band and a delay of
  // six widths.
  const auto w = pulse(f0, 0.05 * f0);
  const auto& g = std::get<quarnelite::fdtd::Waveform::Gaussian>(w.kind());
  EXPECT_EQ(g.frequency.value(), f0);
  // t_w = sqrt(2 ln 2) / (pi B) with B = 0.05/1.55.
  EXPECT_DOUBLE_EQ(g.width, std::sqrt(2 * std::log(2.0)) / (std::numbers::pi * 0.05 / 1.55));
  EXPECT_DOUBLE_EQ(g.width, 11.61821875801521);
  EXPECT_EQ(g.delay, 6 * g.width);
  // A zero frequency or a NaN band throws Panic instead of returning an error.
  EXPECT_THROW(pulse(0, 1), Panic);
  EXPECT_THROW(pulse(1, nan), Panic);
}

// check_nyquist takes the spectrum's wavelengths, f0, the band and dt; the Nyquist frequency is
// 0.5 / dt = 0.8 and the limit is 0.8 of it, 0.64 c/um.
TEST(FdtdPulse, NyquistEdge) {
  const double dt = 0.625;  // f_N = 0.8
  const double edge = 0.8 * (0.5 / dt);
  // 4 um is 0.25 c/um, far below the limit, so only f0 + B can fail.
  const double none[] = {4.0};  // 0.25 c/um, well inside
  // f0 + B exactly on 0.8 f_N is refused, one ulp below passes.
  EXPECT_EQ(fails_with(check_nyquist(none, 0.25, edge - 0.25, dt)),
            "can't read task: the pulse and the spectrum reach 0.6400 c/um, too near the time step's Nyquist frequency "
            "0.8000 c/um: take a smaller step_nm or a narrower spectrum");
  EXPECT_TRUE(check_nyquist(none, 0.25, std::nextafter(edge, 0.0) - 0.25, dt));
  // A spectrum frequency is tested before f0 + B, in spectrum order.
  const double spectrum[] = {2.0, 1 / 0.7, 1 / 0.9};
  // 2 um is 0.5 c/um and passes; 1/0.7 um is 0.7 c/um and is reported before 1/0.9 um or f0 + B =
  // 10.25.
  EXPECT_EQ(fails_with(check_nyquist(spectrum, 0.25, 10, dt)),
            "can't read task: the pulse and the spectrum reach 0.7000 c/um, too near the time step's Nyquist frequency "
            "0.8000 c/um: take a smaller step_nm or a narrower spectrum");
  // A frequency past 1e21 (1 / 1e-300) shows with an exponent, not in 300 digits.
  const double tiny[] = {1e-300};
  EXPECT_EQ(fails_with(check_nyquist(tiny, 0.25, 0.1, dt)),
            "can't read task: the pulse and the spectrum reach 9.999999999999999e299 c/um, too near the time step's Nyquist frequency "
            "0.8000 c/um: take a smaller step_nm or a narrower spectrum");
}

// stop_of turns no spec, or an empty one, into a decay to 1e-8 with limit 2000 um.
TEST(FdtdStopRule, DefaultsAndRefusals) {
  EXPECT_EQ(*stop_of(std::nullopt), (StopRule{StopRule::Decay{1e-8, 2000}}));
  EXPECT_EQ(*stop_of(StopSpec{}), (StopRule{StopRule::Decay{1e-8, 2000}}));
  // StopSpec fields in order: until, fraction, time_um, limit_um.
  EXPECT_EQ(*stop_of(StopSpec{"decay", 1e-4, std::nullopt, 50}), (StopRule{StopRule::Decay{1e-4, 50}}));
  EXPECT_EQ(*stop_of(StopSpec{"time", std::nullopt, 300, std::nullopt}), (StopRule{StopRule::Time{300}}));
  // Each refused spec with its message; keys of one rule are refused under the other, fraction
  // lies strictly between 0 and 1, and time_um and limit_um must be positive and finite.
  const std::pair<StopSpec, std::string> cases[] = {
      {{"time", 0.1, 300, std::nullopt}, "fraction and limit_um are for until = \"decay\"; a run for a time takes time_um"},
      {{"time", std::nullopt, 300, 10}, "fraction and limit_um are for until = \"decay\"; a run for a time takes time_um"},
      {{"time", std::nullopt, std::nullopt, std::nullopt}, "until = \"time\" needs time_um"},
      {{"time", std::nullopt, 0, std::nullopt}, "time_um must be positive, got 0"},
      {{"time", std::nullopt, inf, std::nullopt}, "time_um must be positive, got inf"},
      {{std::nullopt, std::nullopt, 300, std::nullopt},
       "time_um is for until = \"time\"; a run until the fields decay takes fraction and limit_um"},
      {{"decay", 1, std::nullopt, std::nullopt}, "fraction must be between 0 and 1, got 1"},
      {{"decay", 0, std::nullopt, std::nullopt}, "fraction must be between 0 and 1, got 0"},
      {{"decay", nan, std::nullopt, std::nullopt}, "fraction must be between 0 and 1, got NaN"},
      {{"decay", 0.5, std::nullopt, -1}, "limit_um must be positive, got -1"},
      {{"decay", 0.5, std::nullopt, nan}, "limit_um must be positive, got NaN"},
      {{"Decay", std::nullopt, std::nullopt, std::nullopt}, "unknown until \"Decay\": decay or time"},
      // An array of four values holds every key: always refused.
      {{"time", 0.1, 1, 1}, "fraction and limit_um are for until = \"decay\"; a run for a time takes time_um"},
  };
  // Every refusal carries the "can't read task: " prefix.
  for (const auto& [written, message] : cases) EXPECT_EQ(fails_with(stop_of(written)), "can't read task: " + message);
}

// component accepts E or H followed by x, y or z exactly; Shown::parse accepts the same and also
// |E|^2 and |H|^2, and both round-trip through their names.
TEST(FdtdComponents, WordsAndPolarizations) {
  for (const char* ok : {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz"}) {
    const auto c = component(ok);
    ASSERT_TRUE(c) << ok;
    EXPECT_EQ(component_name(c->first, c->second), ok);
    EXPECT_EQ(Shown::parse(ok)->name(), ok);
  }
  for (const char* bad : {"ex", "EX", "", "E", "Exx", "Dx", "|e|^2", " Ex"}) {
    EXPECT_FALSE(component(bad)) << bad;
    EXPECT_FALSE(Shown::parse(bad)) << bad;
  }
  EXPECT_EQ(Shown::parse("|E|^2")->name(), "|E|^2");
  EXPECT_EQ(Shown::parse("|H|^2"), (Shown{Shown::Intensity{Field::H}}));
  // An intensity is a Shown but not a component.
  EXPECT_FALSE(component("|E|^2"));

  using enum Axis;
  // With the first argument false, a 2-D TE job takes Ex, Ey and Hz and a TM job Ez, Hx and Hy;
  // the loop also checks that a 3-D job takes all six.
  const std::tuple<bool, Field, Axis, bool> te_table[] = {
      {true, Field::E, X, true}, {true, Field::E, Y, true},  {true, Field::E, Z, false},
      {true, Field::H, X, false}, {true, Field::H, Y, false}, {true, Field::H, Z, true},
      {false, Field::E, X, false}, {false, Field::E, Y, false}, {false, Field::E, Z, true},
      {false, Field::H, X, true}, {false, Field::H, Y, true},  {false, Field::H, Z, false},
  };
  for (const auto& [te, field, axis, passes] : te_table) {
    EXPECT_EQ(in_polarization(false, te, field, axis, "p").has_value(), passes) << component_name(field, axis) << te;
    EXPECT_TRUE(in_polarization(true, te, field, axis, "p"));
  }
  EXPECT_EQ(in_polarization(false, true, Field::E, Z, "source 1 (dipole)").error().message(),
            "can't read task: source 1 (dipole): Ez isn't one of a 2D TE job's components (Ex, Ey, Hz)");
  EXPECT_EQ(in_polarization(false, false, Field::H, Z, "the view's field").error().message(),
            "can't read task: the view's field: Hz isn't one of a 2D TM job's components (Ez, Hx, Hy)");
}

// only refuses the first key an item has set that the type does not take, naming it and listing
// the keys it does take.
TEST(FdtdItems, OnlyNamesTheFirstKeyTheTypeDoesNotTake) {
  constexpr std::string_view beam[] = {"normal", "at_um", "direction", "center_um", "waist_um", "focus_um", "angle_deg",
                                       "polarization"};
  constexpr std::string_view dipole[] = {"position_um", "component"};
  constexpr std::string_view field[] = {"name", "wavelengths_um"};
  ItemSpec item{.type = "beam"};
  EXPECT_TRUE(item.only("source 2 (beam)", beam));
  item.x_um = Window{0, 1};
  EXPECT_EQ(item.only("source 2 (beam)", beam).error().message(),
            "can't read task: source 2 (beam): a beam doesn't take x_um (it takes normal, at_um, direction, center_um, "
            "waist_um, focus_um, angle_deg, polarization)");
  ItemSpec named{.type = "dipole", .name = "a"};
  EXPECT_EQ(named.only("source 1 (dipole)", dipole).error().message(),
            "can't read task: source 1 (dipole): a dipole doesn't take name (it takes position_um, component)");
  // normal and at_um are both set, and only normal, the first, is named.
  ItemSpec two{.type = "field", .normal = "x", .at_um = 1.0};
  EXPECT_EQ(two.only("monitor 1 (field)", field).error().message(),
            "can't read task: monitor 1 (field): a field doesn't take normal (it takes name, wavelengths_um)");
  // An empty wavelengths_um list still counts as written and is refused.
  ItemSpec empty_list{.type = "flux", .wavelengths_um = std::vector<double>{}};
  constexpr std::string_view flux[] = {"name", "normal", "at_um", "x_um", "y_um", "z_um"};
  EXPECT_EQ(empty_list.only("monitor 1 (flux)", flux).error().message(),
            "can't read task: monitor 1 (flux): a flux doesn't take wavelengths_um (it takes name, normal, at_um, x_um, "
            "y_um, z_um)");
}

}  // namespace
}  // namespace quarnelite::job::fdtd

namespace quarnelite::job::fdtd {
namespace {

// view_of takes the written view, whether the job is 3-D, whether it is TE, the grid, the z window
// and the layer; by default z is the layer's middle and the field is Ey in 3-D, Hz in 2-D TE and
// Ez in 2-D TM.
TEST(FdtdView, FieldPlaneAndInterval) {
  // 3-D: z from -1 to 1.22 in cells of 0.02 um; the layer [0, 0.22].
  const auto deep = grid_of({0, 1}, {0, 1}, 20, true, {0, 0.22}, {-1, 1.22});
  // 2.22 um / 0.02 um = 111 cells.
  ASSERT_EQ(deep.nz, 111u);
  const auto plain = view_of(std::nullopt, true, true, deep, {-1, 1.22}, {0, 0.22});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->shown.name(), "Ey");
  EXPECT_EQ(plain->z_um, 0.11);
  // (0.11 + 1) / 0.02 = 55.5 floors to cell 55.
  EXPECT_EQ(plain->index, 55u);  // floor(1.11 / 0.02)
  EXPECT_FALSE(plain->every_um);
  const auto top = view_of(ViewSpec{"|H|^2", 1.21, 2.5}, true, true, deep, {-1, 1.22}, {0, 0.22});
  ASSERT_TRUE(top);
  // (1.21 + 1) / 0.02 = 110.5 floors to 110, the last cell.
  EXPECT_EQ(top->index, 110u);
  EXPECT_EQ(top->every_um, 2.5);

  const auto flat = grid_of({0, 1}, {0, 1}, 20, false, {0, 0.22}, {-1, 1.22});
  const auto te = view_of(std::nullopt, false, true, flat, {-1, 1.22}, {0, 0.22});
  ASSERT_TRUE(te);
  EXPECT_EQ(te->shown.name(), "Hz");
  // The 2-D grid's single z cell.
  EXPECT_EQ(te->index, 0u);
  EXPECT_EQ(te->z_um, 0.11);  // the plane the 2-D grid models, not the layer's top
  EXPECT_EQ(view_of(std::nullopt, false, false, flat, {-1, 1.22}, {0, 0.22})->shown.name(), "Ez");
  EXPECT_TRUE(view_of(ViewSpec{"|H|^2", std::nullopt, std::nullopt}, false, false, flat, {-1, 1.22}, {0, 0.22}));

  // Each case picks 2-D TM or 3-D; a z_um exactly at the window's top, 1.22, is outside, so the
  // window is closed only at its low end.
  const std::tuple<bool, ViewSpec, std::string> refused[] = {
      {false, {"Hz", std::nullopt, std::nullopt},
       "the view's field: Hz isn't one of a 2D TM job's components (Ez, Hx, Hy)"},
      {false, {"hz", std::nullopt, std::nullopt}, "unknown view field \"hz\": Ex, Ey, Ez, Hx, Hy, Hz, |E|^2 or |H|^2"},
      {false, {std::nullopt, 0.1, std::nullopt}, "the view's z_um is for a 3D job: a 2D job is seen in its plane"},
      {false, {std::nullopt, std::nullopt, 0}, "the view's every_um must be positive, got 0"},
      {true, {std::nullopt, std::nullopt, inf}, "the view's every_um must be positive, got inf"},
      {true, {std::nullopt, 1.22, std::nullopt}, "the view's z_um, 1.22, is outside the window's z, -1 to 1.22 um"},
      {true, {std::nullopt, -1.01, std::nullopt}, "the view's z_um, -1.01, is outside the window's z, -1 to 1.22 um"},
      {true, {std::nullopt, nan, std::nullopt}, "the view's z_um, NaN, is outside the window's z, -1 to 1.22 um"},
  };
  for (const auto& [three_d, written, message] : refused) {
    EXPECT_EQ(fails_with(view_of(written, three_d, false, three_d ? deep : flat, {-1, 1.22}, {0, 0.22})),
              "can't read task: " + message);
  }
  // A z window that leaves out the layer's middle is refused without a view.
  const auto high = grid_of({0, 1}, {0, 1}, 20, true, {0, 0.22}, {0.2, 1});
  // The default z, the layer's middle at 0.11 um, lies below this window's start of 0.2 um.
  EXPECT_EQ(fails_with(view_of(std::nullopt, true, true, high, {0.2, 1}, {0, 0.22})),
            "can't read task: the view's z_um, 0.11, is outside the window's z, 0.2 to 1 um");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
