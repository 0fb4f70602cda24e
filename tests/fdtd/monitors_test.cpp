#include "fdtd/monitors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fdtd/bloch.hpp"
#include "helpers.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using fdfd::three::Grid3d;
using namespace testing;
using Complex = std::complex<double>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// dt = 0.5: one varying axis of step 1 at Courant number 0.5.
Simulation half_step_line() {
  return make({4, 1, 1, 1.0, 1.0, 1.0, 0, 0, 0}, uniform(1), {periodic(), periodic(), periodic()}, 0.5);
}

TEST(Dft, RefusalsInOrder) {
  Simulation s = half_step_line();
  ASSERT_EQ(s.dt, 0.5);
  using A = std::array<std::size_t, 3>;
  struct Case {
    A lo, hi;
    std::vector<double> frequencies;
    std::string message;
  } cases[] = {
      {{5, 0, 0}, {9, 0, 0}, {}, "invalid fdtd: a monitor needs at least one frequency"},
      {{0, 0, 0}, {9, 0, 0}, {0.2, 1.0}, "invalid fdtd: 1 c/um is beyond the time step's Nyquist frequency"},
      {{0, 0, 0}, {3, 0, 0}, {0.2, nan, 1.0}, "invalid fdtd: a monitor's frequencies must be finite, got NaN"},
      {{0, 0, 0}, {3, 0, 0}, {-inf}, "invalid fdtd: a monitor's frequencies must be finite, got -inf"},
      {{0, 0, 0}, {3, 0, 0}, {inf}, "invalid fdtd: a monitor's frequencies must be finite, got inf"},
      {{0, 0, 0}, {4, 0, 0}, {0.999}, "invalid fdtd: (4, 0, 0) is outside the 4 x 1 x 1 grid"},
      {{0, 0, 0}, {3, 0, 1}, {0.999}, "invalid fdtd: (3, 0, 1) is outside the 4 x 1 x 1 grid"},
      {{3, 0, 0}, {2, 0, 0}, {0.5}, "invalid fdtd: a transform's box must run from low to high indices, got [3, 0, 0] "
                                    "to [2, 0, 0]"},
      {{2, 0, 0}, {2, 0, 0}, {0.999, 0, -0.5}, ""},
  };
  for (const auto& c : cases) {
    auto r = s.add_dft(c.lo, c.hi, c.frequencies);
    EXPECT_EQ(r ? "" : r.error().message(), c.message);
  }
  ASSERT_EQ(s.monitors.dfts().size(), 1u);
  // lo = hi: six series of one cell, nf values each, in the fixed order.
  const auto& dft = s.monitors.dfts()[0];
  ASSERT_EQ(dft.series.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dft.series[i].field, i < 3 ? Field::E : Field::H);
    EXPECT_EQ(fdfd::three::index(dft.series[i].component), i % 3);
    EXPECT_EQ(dft.series[i].values.size(), 3u);
    EXPECT_EQ(dft.series[i].box[0], (monitors::Range{2, 3}));
  }
}

// A uniform Ez in a periodic box stays put: at f = 0 its transform is N dt u.
TEST(Dft, ConstantFieldAtZeroFrequency) {
  Simulation s = make({3, 2, 2, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {periodic(), periodic(), periodic()});
  s.e[2].assign(s.grid.cells(), 0.75);
  const std::vector<double> f{0.0};
  ASSERT_TRUE(s.add_dft({0, 0, 0}, {2, 1, 1}, f));
  for (int n = 0; n < 40; ++n) s.step();
  const auto& dft = s.monitors.dfts()[0];
  for (const std::array<std::size_t, 3> cell : {std::array<std::size_t, 3>{0, 0, 0}, {2, 1, 1}}) {
    const Complex ez = *dft.value(Field::E, Axis::Z, cell, 0);
    EXPECT_NEAR(ez.real(), 40 * s.dt * 0.75, 1e-14);
    EXPECT_EQ(ez.imag(), 0);
    EXPECT_EQ(*dft.value(Field::H, Axis::X, cell, 0), Complex(0, 0));
  }
}

TEST(Dft, ValueLooksUpTheFirstSeriesHoldingTheCell) {
  monitors::Dft dft{{1.0, 2.0}, {}};
  const auto series = [](Axis c, std::size_t lo, std::size_t hi, double fill) {
    monitors::Series s{Field::H, c, {{{lo, hi}, {0, 1}, {0, 1}}}, {}};
    for (std::size_t j = 0; j < 2; ++j)
      for (std::size_t x = lo; x < hi; ++x) s.values.push_back(Complex(fill + static_cast<double>(x), static_cast<double>(j)));
    return s;
  };
  dft.series = {series(Axis::Y, 2, 5, 10), series(Axis::Y, 0, 4, 20)};
  EXPECT_EQ(dft.value(Field::H, Axis::Y, {3, 0, 0}, 1), Complex(13, 1));  // in both: the first
  EXPECT_EQ(dft.value(Field::H, Axis::Y, {1, 0, 0}, 0), Complex(21, 0));
  EXPECT_EQ(dft.value(Field::H, Axis::Y, {5, 0, 0}, 0), std::nullopt);
  EXPECT_EQ(dft.value(Field::H, Axis::Y, {1, 1, 0}, 0), std::nullopt);
  EXPECT_EQ(dft.value(Field::E, Axis::Y, {3, 0, 0}, 0), std::nullopt);
  EXPECT_EQ(dft.value(Field::H, Axis::X, {3, 0, 0}, 0), std::nullopt);
  try {
    (void)dft.value(Field::H, Axis::Y, {3, 0, 0}, 2);
    FAIL() << "no panic";
  } catch (const Panic& p) {
    EXPECT_STREQ(p.what(), "no frequency 2");
  }
}

// A twin, a dipole and a box of several chunks: the transforms equal the sums
// of the probes' samples at n dt (E) and (n - 1/2) dt (H) taken from the step
// each was added at, and are the same bits on 1, 2 and 8 threads.
TEST(Dft, AccumulatesTheSamplesAtTheirTimesOnAnyThreadCount) {
  const Grid3d g{40, 10, 10, 0.05, 0.05, 0.05, 0, 0, 0};
  const std::vector<double> f{0.4, 1.1, 2.0};
  const std::array<std::size_t, 3> a{1, 3, 4}, b{37, 9, 5};
  const auto run = [&](std::size_t threads) {
    Simulation s = make(g, uniform(2), {periodic(3.0), cpml(2, 2), periodic()});
    EXPECT_TRUE(s.add_dipole({Field::E, Axis::Z, {1.0, 0.26, 0.23}, Complex(1, 0.5),
                              Waveform::Gaussian{*units::Frequency::natural(1.1), 0.3, 1.0}}));
    EXPECT_TRUE(s.add_probe(Field::E, Axis::Z, a));
    EXPECT_TRUE(s.add_probe(Field::H, Axis::X, b));
    EXPECT_TRUE(s.add_dft({0, 0, 0}, {39, 9, 9}, f));
    pool::with_threads(threads, [&] {
      for (int n = 0; n < 12; ++n) s.step();
      EXPECT_TRUE(s.add_dft({1, 3, 4}, {37, 9, 5}, f));  // only the later steps
      for (int n = 0; n < 13; ++n) s.step();
    });
    return s;
  };
  const Simulation one = run(1);
  for (std::size_t threads : {2u, 8u}) {
    const Simulation other = run(threads);
    for (std::size_t d = 0; d < 2; ++d)
      for (std::size_t i = 0; i < 6; ++i) {
        const auto& x = one.monitors.dfts()[d].series[i].values;
        const auto& y = other.monitors.dfts()[d].series[i].values;
        ASSERT_EQ(x.size(), y.size());
        EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(Complex)), 0) << threads << " threads";
      }
    for (std::size_t p = 0; p < 2; ++p) EXPECT_EQ(one.probe_complex(p), other.probe_complex(p));
  }
  // The oracle: the probes' complex series summed with the transform's phasors.
  const auto sum = [&](std::size_t probe, std::size_t first, double shift, std::size_t j) {
    const auto samples = one.probe_complex(probe);
    Complex total = 0;
    for (std::size_t n = first; n < samples.size(); ++n) {
      const double t = static_cast<double>(n + 1) * one.dt - shift;
      const double theta = (f[j] * 6.283185307179586) * t;
      const Complex w(one.dt * std::cos(theta), one.dt * std::sin(theta));
      total += Complex(samples[n].real() * w.real() - samples[n].imag() * w.imag(),
                       samples[n].real() * w.imag() + samples[n].imag() * w.real());
    }
    return total;
  };
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t d = 0; d < 2; ++d) {
      const Complex ez = *one.monitors.dfts()[d].value(Field::E, Axis::Z, a, j);
      const Complex hx = *one.monitors.dfts()[d].value(Field::H, Axis::X, b, j);
      const Complex ez_truth = sum(0, d == 0 ? 0 : 12, 0, j), hx_truth = sum(1, d == 0 ? 0 : 12, one.dt / 2, j);
      EXPECT_NEAR(std::abs(ez - ez_truth), 0, 1e-13 * std::abs(ez_truth));
      EXPECT_NEAR(std::abs(hx - hx_truth), 0, 1e-13 * std::abs(hx_truth));
      EXPECT_GT(std::abs(ez_truth), 0);
    }
  }
}

// A transform of E alone holds the three E series of the full transform,
// bit for bit, and nothing of H: half the memory of a field map's monitor.
TEST(Dft, ETransformIsTheFullTransformsE) {
  const Grid3d g{12, 10, 6, 0.05, 0.05, 0.05, 0, 0, 0};
  const std::vector<double> f{0.4, 1.1, 2.0};
  Simulation s = make(g, uniform(2), {cpml(2, 2), cpml(2, 2), periodic()});
  ASSERT_TRUE(s.add_dipole({Field::E, Axis::Z, {0.3, 0.26, 0.13}, Complex(1, 0.5),
                            Waveform::Gaussian{*units::Frequency::natural(1.1), 0.3, 1.0}}));
  const auto full = s.add_dft({0, 0, 3}, {11, 9, 3}, f);
  const auto e_only = s.add_e_dft({0, 0, 3}, {11, 9, 3}, f);
  ASSERT_TRUE(full && e_only);
  EXPECT_EQ(s.add_e_dft({0, 0, 3}, {12, 9, 3}, f).error().message(), "invalid fdtd: (12, 9, 3) is outside the 12 x 10 x 6 grid");
  for (int n = 0; n < 30; ++n) s.step();
  const auto& a = s.monitors.dfts()[*full];
  const auto& e = s.monitors.dfts()[*e_only];
  ASSERT_EQ(a.series.size(), 6u);
  ASSERT_EQ(e.series.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(e.series[c].field, Field::E);
    EXPECT_EQ(e.series[c].component, a.series[c].component);
    ASSERT_EQ(e.series[c].values.size(), a.series[c].values.size());
    EXPECT_EQ(std::memcmp(e.series[c].values.data(), a.series[c].values.data(),
                          a.series[c].values.size() * sizeof(Complex)),
              0);
  }
  EXPECT_FALSE(e.value(Field::H, Axis::X, {1, 1, 3}, 0));
  EXPECT_NE(*e.value(Field::E, Axis::Z, {6, 5, 3}, 1), Complex(0, 0));
}

// A transform lent by reference and held across later steps reads the sums
// of every step, bit for bit those of a run read only at its end; so do the
// flux and mode readers that keep the buffering on.
TEST(Dft, HeldTransformsStayCurrent) {
  const Grid3d g{12, 10, 6, 0.05, 0.05, 0.05, 0, 0, 0};
  const std::vector<double> f{0.4, 1.1};
  const auto make_run = [&] {
    Simulation s = make(g, uniform(2), {cpml(2, 2), cpml(2, 2), periodic()});
    EXPECT_TRUE(s.add_dipole({Field::E, Axis::Z, {0.3, 0.26, 0.13}, Complex(1, 0.5),
                              Waveform::Gaussian{*units::Frequency::natural(1.1), 0.3, 1.0}}));
    EXPECT_TRUE(s.add_dft({5, 0, 0}, {6, 9, 5}, f));
    EXPECT_TRUE(s.add_flux({Axis::X, 5, {}}, f));
    return s;
  };
  Simulation held_run = make_run(), plain = make_run();
  for (int n = 0; n < 3; ++n) held_run.step(), plain.step();
  const monitors::Dft& held = held_run.monitors.dfts()[0];
  const monitors::Flux& held_flux = held_run.monitors.fluxes()[0];
  for (int n = 0; n < 20; ++n) {
    held_run.step(), plain.step();
    (void)plain.flux(0);  // reads without lending
  }
  const monitors::Dft& now = plain.monitors.dfts()[0];
  for (std::size_t i = 0; i < held.series.size(); ++i)
    EXPECT_EQ(std::memcmp(held.series[i].values.data(), now.series[i].values.data(),
                          now.series[i].values.size() * sizeof(Complex)),
              0)
        << i;
  const auto& plane = plain.monitors.fluxes()[0].planes[0].dft.series[0].values;
  EXPECT_EQ(std::memcmp(held_flux.planes[0].dft.series[0].values.data(), plane.data(), plane.size() * sizeof(Complex)),
            0);
  EXPECT_EQ(held_run.flux(0), plain.flux(0));
}

// Steps wait in a buffer before they reach the sums: reading the transforms
// after every step, or only at the end, gives the same bits, with and
// without a twin, across transforms added mid-run and boxes shared by
// several series (a flux plane on a transform's box).
TEST(Dft, ReadingBetweenStepsChangesNoBit) {
  const Grid3d g{12, 10, 6, 0.05, 0.05, 0.05, 0, 0, 0};
  const std::vector<double> f{0.4, 1.1, 2.0};
  for (const double k : {0.0, 3.0}) {
    const auto run = [&](bool read_often) {
      Simulation s = make(g, uniform(2), {periodic(k), cpml(2, 2), periodic()});
      EXPECT_TRUE(s.add_dipole({Field::E, Axis::Z, {0.3, 0.26, 0.13}, Complex(1, 0.5),
                                Waveform::Gaussian{*units::Frequency::natural(1.1), 0.3, 1.0}}));
      EXPECT_TRUE(s.add_dft({5, 0, 0}, {6, 9, 5}, f));
      for (int n = 0; n < 45; ++n) {
        if (n == 21) {
          EXPECT_TRUE(s.add_flux({Axis::X, 5, {}}, f));
          EXPECT_TRUE(s.add_dft({0, 3, 2}, {11, 3, 2}, {f.data(), 1}));
        }
        s.step();
        if (read_often) (void)s.monitors.dfts();
      }
      return s;
    };
    const Simulation often = run(true), once = run(false);
    const auto x = often.monitors.all(), y = once.monitors.all();
    ASSERT_EQ(x.size(), 3u);
    ASSERT_EQ(y.size(), 3u);
    double largest = 0;
    for (std::size_t d = 0; d < x.size(); ++d)
      for (std::size_t i = 0; i < x[d]->series.size(); ++i) {
        const auto& a = x[d]->series[i].values;
        const auto& b = y[d]->series[i].values;
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)), 0) << "k " << k << ", " << d << ", " << i;
        for (const Complex& v : a) largest = std::max(largest, std::abs(v));
      }
    EXPECT_GT(largest, 0);
  }
}

}  // namespace
}  // namespace quarnelite::fdtd
