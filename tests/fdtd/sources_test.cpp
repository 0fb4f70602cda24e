/*
 * Tests how point dipoles and current sets enter a Simulation. add_dipole checks a dipole for
 * finiteness and range, then spreads it linearly over the nearest nodes of its Yee component as
 * one current set, scaled by the inverse cell size, and mirrors it into the Bloch twin when there
 * is one. Further cases check the half-step times at which currents are injected and the leapfrog
 * carrier wavenumber that modes and beams must be solved at.
 */
#include "fdtd/sources.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "format/number.hpp"
#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using fdfd::three::Grid3d;
using namespace testing;
using Complex = std::complex<double>;
using sources::Dipole;
using sources::Entry;
constexpr double kPi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

units::Frequency frequency(double f) { return *units::Frequency::natural(f); }
// A carrier Gaussian of width 2 and delay 6 at frequency f.
Waveform gaussian(double f = 1.0) { return Waveform::Gaussian{frequency(f), 2.0, 6.0}; }

// Also checks that an accepted dipole adds exactly one current set and a refused one adds none.
std::string refusal(Simulation& s, const Dipole& d) {
  const auto before = s.currents.size();
  auto r = s.add_dipole(d);
  EXPECT_EQ(s.currents.size(), before + (r ? 1 : 0));
  return r ? "" : r.error().message();
}

TEST(Dipole, Refusals) {
  const Grid3d g{10, 4, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  // x is closed by two-cell CPMLs, yet Ey at x = 0.9 is accepted, so the allowed range includes
  // the CPML cells.
  Simulation s = make(g, uniform(1), {cpml(2, 2), wall(), periodic()});
  struct Case {
    Dipole dipole;
    std::string message;
  } cases[] = {
      {{Field::E, Axis::Y, {0.5, nan, 0}, 1.0, gaussian()},
       "invalid fdtd: a dipole must be finite, got Dipole { field: E, component: Y, position: [0.5, NaN, 0.0], "
       "amplitude: Complex { re: 1.0, im: 0.0 }, waveform: Gaussian { frequency: Frequency(1.0), width: 2.0, delay: "
       "6.0 } }"},
      {{Field::H, Axis::Z, {0.5, 0.1, 0}, Complex(0, INFINITY), Waveform::DifferentiatedGaussian{1, 2}},
       "invalid fdtd: a dipole must be finite, got Dipole { field: H, component: Z, position: [0.5, 0.1, 0.0], "
       "amplitude: Complex { re: 0.0, im: inf }, waveform: DifferentiatedGaussian { width: 1.0, delay: 2.0 } }"},
      // Ey sits at integer x nodes: node 9 (x = 0.9) is the last value, 0.9001 is past it.
      {{Field::E, Axis::Y, {0.9, 0.1, 0}, 1.0, gaussian()}, ""},
      {{Field::E, Axis::Y, {0.9001, 0.1, 0}, 1.0, gaussian()},
       "invalid fdtd: the dipole at [0.9001, 0.1, 0] is outside its component's values along X"},
      {{Field::E, Axis::Y, {-0.0001, 0.1, 0}, 1.0, gaussian()},
       "invalid fdtd: the dipole at [-0.0001, 0.1, 0] is outside its component's values along X"},
      // Ex sits at half steps along x: its last value is at 0.95, its first at 0.05.
      {{Field::E, Axis::X, {0.95, 0.1, 0}, 1.0, gaussian()}, ""},
      {{Field::E, Axis::X, {0.04, 0.1, 0}, 1.0, gaussian()},
       "invalid fdtd: the dipole at [0.04, 0.1, 0] is outside its component's values along X"},
      // Hx sits at half steps along y: 0.35 is its last y value.
      {{Field::H, Axis::X, {0.5, 0.36, 0}, 1.0, gaussian()},
       "invalid fdtd: the dipole at [0.5, 0.36, 0] is outside its component's values along Y"},
      // z is a single periodic cell: any z goes.
      {{Field::H, Axis::X, {0.5, 0.35, -1e9}, 1.0, gaussian()}, ""},
  };
  // s is shared, so each accepted case leaves one more current set behind; the helper checks the
  // count case by case.
  for (const auto& c : cases) EXPECT_EQ(refusal(s, c.dipole), c.message);
}

TEST(Dipole, SpreadsOverTheNeighbouringNodes) {
  const Grid3d g{4, 3, 1, 0.1, 0.2, 0.5, 0, 0, 0};
  // Amplitudes are divided by V = 0.02, so a unit dipole on a node gives 50.
  const double V = 0.1 * 0.2;  // z is a single periodic cell
  struct Case {
    const char* name;
    std::array<Boundary, 3> axes;
    Dipole dipole;
    std::vector<Entry> entries;
  } cases[] = {
      {"on a node", {wall(), wall(), periodic()}, {Field::E, Axis::Z, {0.2, 0.2, 7}, Complex(2, 1), gaussian()},
       {{2, 2 + 4 * 1, Complex(2, 1) / V}}},
      {"a quarter below node 0 of a periodic x",
       {periodic(), wall(), periodic()},
       {Field::E, Axis::Z, {-0.025, 0.2, 0}, 1.0, gaussian()},
       {{2, 4, Complex(0.75 / V)}, {2, 7, Complex(0.25 / V)}}},
      {"between nodes on both axes",
       {wall(), wall(), periodic()},
       {Field::H, Axis::Z, {0.125, 0.15, 0}, 1.0, gaussian()},  // Hz at half steps along x and y
       // x = 0.75 of a step past node 0, y = 0.25 past node 0
       {{2, 0, Complex(0.25 * 0.75 / V)}, {2, 1, Complex(0.75 * 0.75 / V)}, {2, 4, Complex(0.25 * 0.25 / V)},
        {2, 5, Complex(0.75 * 0.25 / V)}}},
  };
  // On a node the whole amplitude goes to one cell: (2, 1) gives 2 + 4 = 6. In the periodic case x
  // = -0.025 is a quarter step below node 0, so node 0 (cell 4) gets 0.75 and the wrapped node 3
  // (cell 7) gets 0.25.
  for (const auto& c : cases) {
    Simulation s = make(g, uniform(1), c.axes);
    ASSERT_TRUE(s.add_dipole(c.dipole)) << c.name;
    ASSERT_EQ(s.currents.size(), 1u);
    const auto& got = s.currents[0].entries;
    ASSERT_EQ(got.size(), c.entries.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].component, c.entries[i].component) << c.name;
      EXPECT_EQ(got[i].cell, c.entries[i].cell) << c.name;
      // Amplitudes are of order 1 / V = 50, so the tolerance scales with them.
      EXPECT_NEAR(std::abs(got[i].amplitude - c.entries[i].amplitude), 0, 1e-12 / V) << c.name;
    }
    EXPECT_EQ(s.currents[0].field, c.dipole.field);
  }
}

TEST(Dipole, TwinGetsTheQuarterTurnAndBlochImages) {
  const Grid3d g{4, 3, 1, 0.1, 0.2, 0.5, 0, 0, 0};
  const double k = 2.0, V = 0.1 * 0.2;
  Simulation s = make(g, uniform(1), {periodic(k), wall(), periodic()});
  ASSERT_TRUE(s.add_dipole({Field::E, Axis::Z, {-0.025, 0.2, 0}, Complex(1, 2), gaussian()}));
  // The Bloch phase for one period along x, taken from the twin itself.
  const Complex phase = s.twin->phase[0];
  // The quarter beyond the low end lies one period back: image(-1) = phase.
  const std::vector<Complex> main{0.75 / V * Complex(1, 2), 0.25 / V * phase * Complex(1, 2)};
  ASSERT_EQ(s.currents.size(), 1u);
  ASSERT_EQ(s.twin->imaginary.currents.size(), 1u);
  const auto& m = s.currents[0].entries;
  const auto& t = s.twin->imaginary.currents[0].entries;
  ASSERT_EQ(m.size(), 2u);
  ASSERT_EQ(t.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(std::abs(m[i].amplitude - main[i]), 0, 1e-12);
    // The twin amplitude (im, -re) is the main one times -i, a quarter turn, on the same cells.
    EXPECT_EQ(t[i].amplitude, Complex(m[i].amplitude.imag(), -m[i].amplitude.real()));
    EXPECT_EQ(t[i].cell, m[i].cell);
  }
  // Periods far beyond 32 bits: a finite spread on the grid's own nodes.
  ASSERT_TRUE(s.add_dipole({Field::E, Axis::Z, {1e300, 0.2, 0}, 1.0, gaussian()}));
  ASSERT_TRUE(s.add_dipole({Field::E, Axis::Z, {-1e300, 0.2, 0}, 1.0, gaussian()}));
  for (std::size_t set = 1; set < 3; ++set)
    for (const auto& e : s.currents[set].entries) {
      EXPECT_LT(e.cell, g.cells());
      EXPECT_TRUE(std::isfinite(e.amplitude.real()) && std::isfinite(e.amplitude.imag()));
      // Each entry has magnitude 1 / V, the full unit amplitude.
      EXPECT_NEAR(std::abs(e.amplitude) * V, 1, 1e-9);
    }
}

// An E current of amplitude i under a continuous wave of amplitude 1: each E
// half step changes E by -(dt/eps) sin(2 pi f t).
TEST(Currents, EnterTheHalfStepsAtTheirTimes) {
  const Grid3d g{5, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  Simulation s = make(g, uniform(2.25), {wall(), wall(), wall()});
  // Ey at (2, 2, 1) is 2 + 5 (2 + 4) = 32; far is Hx at (0, 0, 2), index 40.
  const std::size_t cell = 2 + 5 * (2 + 4 * 1);
  const double f = 0.7;
  s.push_current({Waveform::Continuous{frequency(f), 1.0, 0.0}, {{1, cell, Complex(0, 1)}}, Field::E});
  // An H current far enough away not to reach that E value in one step.
  const std::size_t far = 0 + 5 * (0 + 4 * 2);
  s.push_current({Waveform::Continuous{frequency(f), 1.0, 0.0}, {{0, far, Complex(2, 0)}}, Field::H});
  s.step();
  const double k = s.e_coefficient[1][cell];
  EXPECT_NEAR(k, s.dt / 2.25, 1e-15);
  // Amplitude i times the unit wave gives the sine at dt / 2, scaled by the coefficient dt / 2.25.
  EXPECT_EQ(s.e[1][cell], -(k * std::sin(2 * kPi * f * (s.dt / 2))));
  // H is injected at t = 0, where the wave is 1, so H becomes -dt times the amplitude 2.
  EXPECT_EQ(s.h[0][far], -(s.dt * 2));  // at t = 0
}

// k is (2 / dt) sin(pi f dt), the wavenumber of a wave the leapfrog steps at frequency f; Nyquist
// is 0.5 / dt.
TEST(CarrierWavenumber, LeapfrogWavenumberAndRefusals) {
  const Grid3d g{4, 4, 4, 0.1, 0.1, 0.1, 0, 0, 0};
  const Simulation s = make(g, uniform(1), {wall(), wall(), wall()});
  const double f_nyquist = 0.5 / s.dt;
  const double f = 1.3;
  const double k = (2 / s.dt) * std::sin(2 * kPi * f * s.dt / 2);
  EXPECT_EQ(*s.carrier_wavenumber(gaussian(f), std::nullopt, "the mode"), k);
  EXPECT_EQ(*s.carrier_wavenumber(Waveform::Continuous{frequency(f), Complex(0, 3), 40.0}, k, "a beam"), k);
  // A given k0 must match the leapfrog's k, though a relative gap of 1e-9 is still accepted.
  EXPECT_TRUE(s.carrier_wavenumber(gaussian(f), k + 1e-9 * k, "the mode"));
  // Just below Nyquist passes; exactly at Nyquist it is refused, and fdfd_wavelength returns
  // nothing there.
  EXPECT_TRUE(s.carrier_wavenumber(gaussian(std::nextafter(f_nyquist, 0)), std::nullopt, "a beam"));
  // fdfd_wavelength is 2 pi / k, the wavelength to solve the mode at.
  EXPECT_NEAR(*s.fdfd_wavelength(frequency(f)), 2 * kPi / k, 1e-15);
  const auto message = [&](const Waveform& w, std::optional<double> k0) {
    auto r = s.carrier_wavenumber(w, k0, "the mode");
    return r ? "" : r.error().message();
  };
  // A differentiated Gaussian has no carrier frequency, so it is refused.
  EXPECT_EQ(message(Waveform::DifferentiatedGaussian{1, 2}, std::nullopt),
            "invalid fdtd: the mode needs a waveform with a carrier (a Gaussian or a continuous wave)");
  EXPECT_EQ(message(gaussian(f_nyquist), std::nullopt),
            fmt::format("invalid fdtd: {} c/um is beyond the time step's Nyquist frequency",
                        format::shortest(f_nyquist)));
  EXPECT_EQ(message(gaussian(f), 8.0),
            fmt::format("invalid fdtd: the mode was solved at k0 = 8 rad/um, but the waveform's carrier runs at the "
                        "leapfrog's {}: solve it at Simulation::fdfd_wavelength(1.3 c/um)",
                        format::shortest(k)));
  // A NaN k0 never matches, so it is refused too.
  EXPECT_NE(message(gaussian(f), nan), "");
  EXPECT_FALSE(s.fdfd_wavelength(frequency(f_nyquist)));
}

}  // namespace
}  // namespace quarnelite::fdtd
