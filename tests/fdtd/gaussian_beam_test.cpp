/*
 * Checks the Gaussian beam source from its analytic profile through to full runs. beam_profile
 * turns a GaussianBeam, a grid, the set of varying axes and a frequency into a wavenumber, a
 * Rayleigh range, a focus point, a heading, a polarization and a field function. add_beam then
 * checks a beam against a Simulation: each refusal returns an error message and adds no currents.
 * Accepted beams are stepped and measured for one-way launch, the focal waist and centre, and
 * power against paraxial formulas in 2-D and 3-D. fit_beam reduces steady fields to a waist and
 * focus so a peer solver's field can be compared, and that test skips when the peer is
 * unavailable.
 */
#include "fdtd/gaussian_beam.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fdtd/simulation.hpp"
#include "helpers.hpp"
#include "peer.hpp"

namespace quarnelite::fdtd {
namespace {

using Complex = std::complex<double>;
using fdfd::ports::Direction;
using fdfd::three::Axis;
using fdfd::three::Grid3d;
using sources::BeamPolarization;
using sources::GaussianBeam;
using namespace testing;

// The plane index 5 with origin -1 and step 0.1 puts the source plane at z = -0.5, so the focus
// lies 0.7 along the heading, tilted 0.3 rad towards X, from (0.2, y, -0.5).
TEST(BeamProfile, FocusAndOneRayleighRangeOn) {
  const Grid3d grid{20, 20, 20, 0.1, 0.1, 0.1, -1, -1, -1};
  for (const bool three_d : {true, false}) {
    GaussianBeam beam{Axis::Z, 5, Direction::Forward, {0.2, -0.1}, 0.6, 0.7, Axis::X, 0.3,
                      BeamPolarization::Parallel, 2.25};
    // Whether Y varies sets how many transverse axes the profile has: 2 in 3-D, 1 when only x and
    // z vary.
    const std::array<bool, 3> varies{true, three_d, true};
    const auto p = sources::beam_profile(beam, grid, varies, 4.0);
    EXPECT_EQ(p.dims, three_d ? 2u : 1u);
    // With eps 2.25 the index is 1.5, and 4.0 times 1.5 gives 6.0; the Rayleigh range is k w0^2 /
    // 2 = 6 * 0.36 / 2.
    EXPECT_DOUBLE_EQ(p.wavenumber, 6.0);
    EXPECT_DOUBLE_EQ(p.rayleigh, 0.36 * 6.0 / 2);
    EXPECT_NEAR(p.focus_point[0], 0.2 + 0.7 * std::sin(0.3), 1e-15);
    EXPECT_NEAR(p.focus_point[2], -0.5 + 0.7 * std::cos(0.3), 1e-15);
    // At the focus the profile has unit amplitude and zero phase, so each component equals the
    // polarization vector.
    for (std::uint8_t c = 0; c < 3; ++c) EXPECT_EQ(p.field(c, p.focus_point), Complex(p.polarization[c]));
    std::array<double, 3> on = p.focus_point;
    for (std::size_t j = 0; j < 3; ++j) on[j] += p.rayleigh * p.heading[j];
    const Complex e = p.field(0, on) / p.polarization[0];
    // One Rayleigh range on, w(z) = sqrt(2) w0: the 3-D amplitude w0/w is 1/sqrt(2) with Gouy
    // phase atan(1) = pi/4, and the 2-D amplitude sqrt(w0/w) is 2^-1/4 with half that phase.
    const double amplitude = three_d ? 1 / std::sqrt(2.0) : std::pow(2.0, -0.25);
    const double gouy = three_d ? std::numbers::pi / 4 : std::numbers::pi / 8;
    EXPECT_NEAR(std::abs(e), amplitude, 1e-14);
    // The phase must equal k zR minus the Gouy phase, compared modulo 2 pi so a wrap near pi
    // cannot fail the check.
    EXPECT_NEAR(std::remainder(std::arg(e) - p.wavenumber * p.rayleigh + gouy, 2 * std::numbers::pi), 0.0, 1e-12);
    // 1/e of the field at w0 off the axis in the focal plane (x and z move, y stays).
    std::array<double, 3> off = p.focus_point;
    // (cos 0.3, 0, -sin 0.3) is perpendicular to the heading (sin 0.3, 0, cos 0.3), so this point
    // is w0 = 0.6 off the axis in the focal plane, where the Gaussian falls to 1/e.
    off[0] += 0.6 * std::cos(0.3);
    off[2] -= 0.6 * std::sin(0.3);
    EXPECT_NEAR(std::abs(p.field(0, off) / p.polarization[0]), std::exp(-1.0), 1e-14);
  }
  // A two-dimensional beam ignores positions along the axis that does not vary.
  const GaussianBeam flat{Axis::X, 5, Direction::Forward, {0.0, 0.0}, 0.5, 0.0, Axis::Y, 0.0,
                          BeamPolarization::Perpendicular, 1.0};
  // Z is marked as not varying, so the profile must give the same field at z = 0 and z = 5.
  const auto p = sources::beam_profile(flat, grid, {true, true, false}, 4.0);
  EXPECT_EQ(p.dims, 1u);
  EXPECT_EQ(p.field(2, {-0.3, 0.1, 0.0}), p.field(2, {-0.3, 0.1, 5.0}));
}

TEST(BeamProfile, Polarizations) {
  const Grid3d grid{10, 10, 10, 0.1, 0.1, 0.1, 0, 0, 0};
  // Perpendicular puts E along the transverse axis other than the tilt axis. Parallel keeps E in
  // the tilt plane, perpendicular to the heading, so its normal component changes sign with the
  // direction and the angle.
  struct Case {
    Axis axis, tilt;
    Direction direction;
    double angle;
    BeamPolarization polarization;
    std::array<double, 3> expected;
  } cases[] = {
      {Axis::Z, Axis::X, Direction::Forward, 0.4, BeamPolarization::Perpendicular, {0, 1, 0}},
      {Axis::Z, Axis::X, Direction::Forward, 0.0, BeamPolarization::Parallel, {1, 0, 0}},
      {Axis::Z, Axis::X, Direction::Backward, 0.0, BeamPolarization::Parallel, {1, 0, 0}},
      {Axis::Z, Axis::X, Direction::Forward, 0.5, BeamPolarization::Parallel, {std::cos(0.5), 0, -std::sin(0.5)}},
      {Axis::Z, Axis::X, Direction::Backward, 0.5, BeamPolarization::Parallel, {std::cos(0.5), 0, std::sin(0.5)}},
      {Axis::X, Axis::Z, Direction::Forward, -0.5, BeamPolarization::Parallel, {std::sin(0.5), 0, std::cos(0.5)}},
  };
  for (const auto& c : cases) {
    const GaussianBeam beam{c.axis, 3, c.direction, {0, 0}, 0.5, 0, c.tilt, c.angle, c.polarization, 1.0};
    const auto p = sources::beam_profile(beam, grid, {true, true, true}, 3.0);
    // Each expected vector is a unit vector normal to the heading. For the X axis tilted -0.5
    // towards Z, (sin 0.5, 0, cos 0.5) dotted with the heading (cos 0.5, 0, -sin 0.5) is zero.
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(p.polarization[j], c.expected[j], 1e-15) << sources::debug(beam);
  }
}

TEST(AddBeam, RefusalsInOrder) {
  const Grid3d grid{10, 6, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  // Three kinds of end are in play: X with walls, Y with CPMLs of 1 and 2 cells, and Z periodic.
  // That lets one grid exercise every end-related refusal.
  auto s = make(grid, uniform(1), {wall(), cpml(1, 2), periodic()});
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(0.5), 8.0, 30.0}};
  const GaussianBeam good{Axis::X, 4, Direction::Forward, {0.3, 0.25}, 0.2, 0.0, Axis::Y, 0.0,
                          BeamPolarization::Perpendicular, 1.0};
  // with copies the accepted beam and applies one change, so each case differs from good only
  // where it shows.
  const auto with = [&](auto change) {
    auto b = good;
    change(b);
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // The zero waist and the tilt equal to the axis are both wrong in this rendering, but the waist
  // message is the one expected, so the waist, permittivity and focus check comes before the tilt
  // check.
  const std::string rendered =
      "GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.0, focus: 0.0, tilt: X, "
      "angle: 0.0, polarization: Perpendicular, eps: 1.0 }";
  struct Case {
    GaussianBeam beam;
    Waveform waveform;
    std::string message;
  } cases[] = {
      {with([](auto& b) { b.waist = 0, b.tilt = Axis::X; }), w,
       "invalid fdtd: a beam needs a positive waist and permittivity and a finite focus, got " + rendered},
      {with([&](auto& b) { b.eps = -1, b.axis = Axis::Z; }), w, "invalid fdtd: a beam needs a positive waist and permittivity and a finite focus, got GaussianBeam { axis: Z, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: Y, angle: 0.0, polarization: Perpendicular, eps: -1.0 }"},
      {with([&](auto& b) { b.focus = inf; }), w, "invalid fdtd: a beam needs a positive waist and permittivity and a finite focus, got GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: inf, tilt: Y, angle: 0.0, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.tilt = Axis::Y, b.axis = Axis::Y; }), w, "invalid fdtd: a beam tilts towards an axis across its plane along which the field varies, by less than 90 degrees, got GaussianBeam { axis: Y, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: Y, angle: 0.0, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.tilt = Axis::X; }), w, "invalid fdtd: a beam tilts towards an axis across its plane along which the field varies, by less than 90 degrees, got GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: X, angle: 0.0, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.angle = std::numbers::pi / 2; }), w, "invalid fdtd: a beam tilts towards an axis across its plane along which the field varies, by less than 90 degrees, got GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: Y, angle: 1.5707963267948966, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.angle = -std::numbers::pi / 2; }), w, "invalid fdtd: a beam tilts towards an axis across its plane along which the field varies, by less than 90 degrees, got GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: Y, angle: -1.5707963267948966, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.angle = nan; }), w, "invalid fdtd: a beam tilts towards an axis across its plane along which the field varies, by less than 90 degrees, got GaussianBeam { axis: X, plane: 4, direction: Forward, centre: [0.3, 0.25], waist: 0.2, focus: 0.0, tilt: Y, angle: NaN, polarization: Perpendicular, eps: 1.0 }"},
      {with([&](auto& b) { b.axis = Axis::Z, b.plane = 99; }), w, "invalid fdtd: a beam normal to Z needs ends along it, not periodic ones"},
      {with([&](auto& b) { b.plane = 0; }), w, "invalid fdtd: the beam's plane 0 and the next must be clear of the CPMLs (0 and 0 cells) and the ends of 10 cells along X"},
      {with([&](auto& b) { b.plane = 9; }), w, "invalid fdtd: the beam's plane 9 and the next must be clear of the CPMLs (0 and 0 cells) and the ends of 10 cells along X"},
      {with([&](auto& b) { b.axis = Axis::Y, b.tilt = Axis::Z, b.plane = 1; }), w, "invalid fdtd: the beam's plane 1 and the next must be clear of the CPMLs (1 and 2 cells) and the ends of 6 cells along Y"},
      {with([&](auto& b) { b.axis = Axis::Y, b.tilt = Axis::Z, b.plane = 3; }), w, "invalid fdtd: the beam's plane 3 and the next must be clear of the CPMLs (1 and 2 cells) and the ends of 6 cells along Y"},
      {with([&](auto& b) { b.plane = std::numeric_limits<std::size_t>::max(); }), w, "invalid fdtd: the beam's plane 18446744073709551615 and the next must be clear of the CPMLs (0 and 0 cells) and the ends of 10 cells along X"},
      {good, Waveform{Waveform::DifferentiatedGaussian{2.0, 6.0}}, "invalid fdtd: a beam needs a waveform with a carrier (a Gaussian or a continuous wave)"},
      {with([&](auto& b) { b.eps = 2; }), w, "invalid fdtd: the medium where the beam enters must be uniform, with its permittivity 2 and no conductivity"},
  };
  // The cases run in order on one simulation; an empty message means the beam was accepted, and
  // none of these beams are.
  for (const auto& c : cases) {
    const auto added = s.add_beam(c.beam, c.waveform);
    EXPECT_EQ(added ? std::string() : added.error().message(), c.message);
  }
  // Refused beams must leave no currents behind, even after sixteen attempts.
  EXPECT_TRUE(s.currents.empty());
  EXPECT_TRUE(s.add_beam(good, w));
  // Along Y, with 6 cells and layers of 1 and 2, planes 1 and 3 were refused above while plane 2
  // passes: both the plane and the next one must stay clear of both layers.
  EXPECT_TRUE(s.add_beam(with([](auto& b) { b.axis = Axis::Y, b.tilt = Axis::Z, b.plane = 2, b.angle = 0.3; }), w));
  EXPECT_FALSE(s.currents.empty());

  // The Bloch-phase refusal wins over the negative waist, so the real-field check runs before the
  // beam's own parameters are looked at.
  auto twisted = make(grid, uniform(1), {wall(), cpml(1, 2), periodic(0.5)});
  EXPECT_EQ(twisted.add_beam(with([](auto& b) { b.waist = -1; }), w).error().message(),
            "invalid fdtd: a beam needs real fields: with a Bloch phase, launch a Current with it instead");

  // Two dimensions: no tilt towards the one-cell z unless the angle is 0.
  auto flat = make({10, 6, 1, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), periodic()});
  // On a grid one cell thick in z, a tilt towards Z is accepted only with a zero angle.
  EXPECT_FALSE(flat.add_beam(with([](auto& b) { b.tilt = Axis::Z, b.angle = 0.1; }), w));
  EXPECT_TRUE(flat.add_beam(with([](auto& b) { b.tilt = Axis::Z; }), w));
}

// A beam across a periodic cell: the window is the whole period and the
// incident field is the grid's own wave at the carrier, so what reaches the
// scattered side is the pulse's bandwidth only. A wrong sign of H or of a
// normal wavenumber would send half the beam backwards.
TEST(AddBeam, LaunchesOneWay) {
  const double h = 0.05;
  // The probe loop skips the 10 CPML cells at each x end. Every E component left or right of plane
  // 20 feeds the running peak behind or ahead of the source.
  const std::size_t nx = 70, ny = 100, plane = 20;
  for (const auto& [polarization, bound] : {std::pair{BeamPolarization::Perpendicular, 5e-3},
                                           std::pair{BeamPolarization::Parallel, 3e-2}}) {
    auto s = make({nx, ny, 1, h, h, h, 0, 0, 0}, uniform(1), {cpml(10, 10), periodic(), periodic()}, 0.5);
    const Waveform w{Waveform::Gaussian{*units::Frequency::natural(1.0), 20.0, 60.0}};
    const GaussianBeam beam{Axis::X, plane, Direction::Forward, {2.5, 0.0}, 0.7, 0.0, Axis::Y, 0.0, polarization, 1.0};
    ASSERT_TRUE(s.add_beam(beam, w));
    double behind = 0, ahead = 0;
    for (int n = 0; n < 3000; ++n) {
      s.step();
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t y = 0; y < ny; ++y)
          for (std::size_t x = 10; x < nx - 10; ++x) {
            double& top = x < plane ? behind : ahead;
            top = std::max(top, std::abs(s.e[c][x + nx * y]));
          }
    }
    EXPECT_GT(ahead, 0.5);
    // The bound is looser for the parallel beam, whose E lies in the plane of propagation.
    EXPECT_LT(behind / ahead, bound);
  }
}

// A continuous two-dimensional beam: the steady envelope across the focal
// plane is Gaussian with the requested waist, centred where asked.
TEST(AddBeam, WaistAtTheFocus) {
  const double h = 0.05;
  const std::size_t nx = 80, ny = 120, plane = 20, focus = 40;
  // The focus distance depth / cos(angle) brings a tilted focus onto column 40. There the beam's
  // centre sits depth * tan(angle) off in y, and its width along y is w0 / cos(angle).
  for (const double angle : {0.0, 0.3, -0.2}) {
    auto s = make({nx, ny, 1, h, h, h, 0, 0, 0}, uniform(1), {cpml(10, 10), periodic(), periodic()}, 0.5);
    const Waveform w{Waveform::Continuous{*units::Frequency::natural(1.0), {1.0, 0.0}, 10.0}};
    const double waist = 0.9, centre = 3.0, depth = (focus - plane) * h;
    // The focus on the column of nodes `focus`; a tilted beam crosses it
    // w0 / cos(angle) wide.
    const GaussianBeam beam{Axis::X, plane, Direction::Forward, {centre, 0.0}, waist, depth / std::cos(angle),
                            Axis::Y, angle, BeamPolarization::Perpendicular, 1.0};
    ASSERT_TRUE(s.add_beam(beam, w));
    const int steps = static_cast<int>(40.0 / s.dt);
    std::vector<double> envelope(ny);
    for (int n = 0; n < steps; ++n) {
      s.step();
      // Only the last 1.2 time units are sampled; at f = 1 that covers more than one period, so
      // the running maximum of |Ez| traces the steady envelope.
      if (n + static_cast<int>(1.2 / s.dt) < steps) continue;
      for (std::size_t y = 0; y < ny; ++y) envelope[y] = std::max(envelope[y], std::abs(s.e[2][focus + nx * y]));
    }
    double total = 0, first = 0, second = 0;
    for (std::size_t y = 0; y < ny; ++y) {
      // Weighting by the envelope squared gives the intensity profile exp(-2 y^2 / w^2), whose
      // variance is w^2 / 4, so 2 sqrt(variance) recovers the width.
      const double p = envelope[y] * envelope[y], r = static_cast<double>(y) * h;
      total += p;
      first += p * r;
      second += p * r * r;
    }
    const double mean = first / total, variance = second / total - mean * mean;
    EXPECT_NEAR(mean, centre + depth * std::tan(angle), 0.02) << angle;
    EXPECT_NEAR(2 * std::sqrt(variance) * std::cos(angle) / waist, 1.0, 0.03) << angle;
    // The 2-D focal amplitude of a unit beam is 1.
    EXPECT_NEAR(*std::max_element(envelope.begin(), envelope.end()), 1.0, 0.03) << angle;
  }
}

// The power through a plane across a two-dimensional beam is the paraxial
// 1/2 sqrt(eps) |E0|^2 w0 sqrt(pi/2) per unit length, E0 its focal amplitude.
TEST(AddBeam, CarriesTheParaxialPower) {
  const double h = 0.05, f = 1.0, waist = 0.9, eps = 1.0;
  const std::size_t nx = 80, ny = 120, plane = 20, focus = 40;
  // The plane at node 20 sits 2 units from the focus on node 40. The flux plane at 50 lies beyond
  // the focus, and the single-node transform at (40, 60) reads E0 on the axis, since 60 * 0.05 =
  // 3.0.
  auto s = make({nx, ny, 1, h, h, h, 0, 0, 0}, uniform(eps), {cpml(10, 10), periodic(), periodic()}, 0.5);
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 3.0, 12.0}};
  const GaussianBeam beam{Axis::X, plane, Direction::Forward, {3.0, 0.0}, waist, (focus - plane) * h, Axis::Y, 0.0,
                          BeamPolarization::Perpendicular, eps};
  ASSERT_TRUE(s.add_beam(beam, w));
  const std::vector<double> frequencies{f};
  const auto dft = s.add_dft({focus, 60, 0}, {focus, 60, 0}, frequencies);
  const auto flux = s.add_flux(monitors::FluxPlane{Axis::X, 50, {}}, frequencies);
  ASSERT_TRUE(dft && flux);
  while (static_cast<double>(s.steps) * s.dt < 40.0) s.step();
  const auto e0 = s.monitors.dfts()[*dft].value(Field::E, Axis::Z, {focus, 60, 0}, 0);
  ASSERT_TRUE(e0);
  const double paraxial = 0.5 * std::sqrt(eps) * std::norm(*e0) * waist * std::sqrt(std::numbers::pi / 2);
  // The grid is one cell of h thick in z, so dividing by h gives the power per unit length.
  EXPECT_NEAR(s.flux(*flux)[0] / h / paraxial, 1.0, 0.03);
}

// In three dimensions the paraxial power is 1/2 sqrt(eps) |E0|^2 pi w0^2 / 2.
TEST(AddBeam, CarriesTheParaxialPowerIn3d) {
  // Parallel polarization with the tilt axis Y gives the focal field along Y. Node 36 * 0.1 = 3.6
  // puts the transform on the axis.
  const double h = 0.1, f = 0.5, waist = 2.0, eps = 1.0;
  const std::size_t nx = 30, ny = 72, plane = 9, focus = 15;
  auto s = make({nx, ny, ny, h, h, h, 0, 0, 0}, uniform(eps), {cpml(6, 6), periodic(), periodic()}, 0.5);
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 2.0, 8.0}};
  const GaussianBeam beam{Axis::X, plane, Direction::Forward, {3.6, 3.6}, waist, (focus - plane) * h, Axis::Y, 0.0,
                          BeamPolarization::Parallel, eps};
  ASSERT_TRUE(s.add_beam(beam, w));
  const std::vector<double> frequencies{f};
  const auto dft = s.add_dft({focus, 36, 36}, {focus, 36, 36}, frequencies);
  const auto flux = s.add_flux(monitors::FluxPlane{Axis::X, 19, {}}, frequencies);
  ASSERT_TRUE(dft && flux);
  while (static_cast<double>(s.steps) * s.dt < 28.0) s.step();
  const auto e0 = s.monitors.dfts()[*dft].value(Field::E, Axis::Y, {focus, 36, 36}, 0);
  ASSERT_TRUE(e0);
  const double paraxial = 0.5 * std::sqrt(eps) * std::norm(*e0) * std::numbers::pi * waist * waist / 2;
  EXPECT_NEAR(s.flux(*flux)[0] / paraxial, 1.0, 0.05);
}

// A steady two-dimensional beam's field by column x: (y, phasor) samples.
using Columns = std::map<double, std::vector<std::pair<double, Complex>>>;

struct BeamFit {
  double waist, focus;
};

// The squared width (4 x the variance of |E|^2 across y) of the columns with
// from <= x <= to, fitted by least squares with w0^2 (1 + ((x - focus)/zR)^2).
BeamFit fit_beam(const Columns& columns, double from, double to) {
  // Each column between from and to becomes a point (x, 4 * variance), the squared width by the
  // same Gaussian rule. The mean of their x becomes the expansion point.
  std::vector<std::pair<double, double>> points;
  double centre = 0;
  for (const auto& [x, samples] : columns) {
    if (x < from || x > to) continue;
    double total = 0, first = 0, second = 0;
    for (const auto& [y, v] : samples) {
      const double p = std::norm(v);
      total += p;
      first += p * y;
      second += p * y * y;
    }
    const double mean = first / total;
    points.push_back({x, 4 * (second / total - mean * mean)});
    centre += x;
  }
  // An empty range leaves zero points and a zero divisor here, and fewer than three distinct x
  // make det(m) zero below.
  centre /= static_cast<double>(points.size());
  // Normal equations of w^2 = a + b u + c u^2, u = x - centre, by Cramer's rule.
  double m[3][3]{}, r[3]{};
  // u is measured from the mean x, so the powers of u stay small in the normal-equation sums.
  for (const auto& [x, w2] : points) {
    const double u[3] = {1, x - centre, (x - centre) * (x - centre)};
    for (int i = 0; i < 3; ++i) {
      r[i] += u[i] * w2;
      for (int j = 0; j < 3; ++j) m[i][j] += u[i] * u[j];
    }
  }
  const auto det = [](const double (&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double c[3];
  for (int k = 0; k < 3; ++k) {
    double a[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) a[i][j] = j == k ? r[i] : m[i][j];
    c[k] = det(a) / det(m);
  }
  // The parabola's minimum is at u = -b / (2c), where its value a - b^2 / (4c) is w0^2; this needs
  // c > 0 for a real waist.
  const double vertex = -c[1] / (2 * c[2]);
  return {std::sqrt(c[0] - c[1] * c[1] / (4 * c[2])), centre + vertex};
}

// meep's GaussianBeamSource on the same two-dimensional beam, grid and time
// step: the waist and the focus fitted to both steady fields agree.
TEST(AddBeam, MatchesMeepsGaussianBeamSource) {
  if (const auto missing = peers_missing()) GTEST_SKIP() << *missing;
  const double h = 0.05, f = 1.0, waist = 1.2, width = 12.0, height = 8.0, pml = 0.5, source = 1.0, focus = 5.0,
               centre = 4.0;
  const std::size_t nx = 240, ny = 160, cells = 10;
  // Plane 20 at h = 0.05 is x = 1.0, the peer's source position. focus - source = 4 is therefore
  // the focus distance both solvers use.
  auto s = make({nx, ny, 1, h, h, h, 0, 0, 0}, uniform(1), {cpml(cells, cells), periodic(), periodic()}, 0.5);
  const Waveform w{Waveform::Continuous{*units::Frequency::natural(f), {1.0, 0.0}, 3.0}};
  const GaussianBeam beam{Axis::X, 20, Direction::Forward, {centre, 0.0}, waist, focus - source, Axis::Y, 0.0,
                          BeamPolarization::Perpendicular, 1.0};
  ASSERT_TRUE(s.add_beam(beam, w));
  while (static_cast<double>(s.steps) * s.dt < 40.0) s.step();
  const std::vector<double> frequencies{f};
  // The transform starts only after 40 time units, once the continuous wave is steady, and then
  // runs 10 periods over every interior node.
  const auto dft = s.add_dft({cells, 0, 0}, {nx - cells - 1, ny - 1, 0}, frequencies);
  ASSERT_TRUE(dft);
  const double end = static_cast<double>(s.steps) * s.dt + 10.0 / f;
  while (static_cast<double>(s.steps) * s.dt < end) s.step();
  Columns ours;
  for (std::size_t x = cells; x < nx - cells; ++x)
    for (std::size_t y = 0; y < ny; ++y)
      ours[static_cast<double>(x) * h].push_back(
          {static_cast<double>(y) * h, *s.monitors.dfts()[*dft].value(Field::E, Axis::Z, {x, y, 0}, 0)});

  // The time step is printed with 17 significant digits, so the peer runs with exactly the same
  // dt. Each returned row holds x, y and the real and imaginary parts of Ez.
  const auto rows = run_peer("meep_beam.py",
                             fmt::format("{} {} {} {} {} {} {} {} {} {:.17g}", h, width, height, pml, source, focus,
                                         centre, waist, f, s.dt),
                             "E ");
  ASSERT_GT(rows.size(), 1000u) << "meep_beam.py gave no field";
  Columns peer;
  for (const auto& row : rows) peer[row[0]].push_back({row[1], {row[2], row[3]}});
  // From half a Rayleigh range before the focus to one after it.
  const BeamFit a = fit_beam(ours, 2.0, 9.0), b = fit_beam(peer, 2.0, 9.0);
  // Our fitted waist must match the requested 1.2, and the peer's must match ours, each within 3%.
  EXPECT_NEAR(a.waist / waist, 1.0, 0.03) << a.focus;
  EXPECT_NEAR(b.waist / a.waist, 1.0, 0.03) << b.waist;
  // The paraxial profile on the plane refocuses a little short once its wide
  // angles propagate exactly (4.85 against 4.95 um for meep's complex source
  // point at this step, 4.88 against 4.99 at half of it).
  EXPECT_NEAR((b.focus - source) / (a.focus - source), 1.0, 0.04) << a.focus << " " << b.focus;
}

}  // namespace
}  // namespace quarnelite::fdtd
