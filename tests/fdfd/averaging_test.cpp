#include "fdfd/three/averaging.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarnelite::fdfd::three {
namespace {

constexpr std::array<double, 3> steps{0.1, 0.2, 0.3};
constexpr std::array<double, 3> point{1.0, 2.0, 3.0};

TEST(Averaged, UniformPermittivityIsKept) {
  const Permittivity uniform = [](double, double, double) { return 2.25; };
  for (Axis c : {Axis::X, Axis::Y, Axis::Z}) {
    const auto eps = averaged(uniform, point, steps, c, 8);
    EXPECT_NEAR(eps.real(), 2.25, 4 * 2.25 * 0x1p-52);
    EXPECT_EQ(eps.imag(), 0.0);
  }
}

// An interface through the point: normal to the component, every line sees
// 4 + 4 samples (harmonic mean); normal to another axis, half the lines see
// each side (arithmetic mean).
TEST(Averaged, InterfaceGivesHarmonicAlongAndArithmeticAcross) {
  const double e1 = 1.0, e2 = 12.0;
  for (std::size_t normal = 0; normal < 3; ++normal) {
    const Permittivity step = [&](double x, double y, double z) {
      const double p[3] = {x, y, z};
      return p[normal] < point[normal] ? e1 : e2;
    };
    for (Axis c : {Axis::X, Axis::Y, Axis::Z}) {
      const double expected = index(c) == normal ? 2 / (1 / e1 + 1 / e2) : (e1 + e2) / 2;
      EXPECT_NEAR(averaged(step, point, steps, c, 8).real(), expected, 1e-14 * expected) << normal << " " << index(c);
    }
  }
}

TEST(Averaged, SamplesSitOnTheSubGridCentres) {
  std::vector<double> xs;
  const Permittivity record = [&](double x, double, double) {
    xs.push_back(x);
    return 1.0;
  };
  averaged(record, point, steps, Axis::X, 8);
  ASSERT_EQ(xs.size(), 512u);
  // The first line runs along x: from -7/16 to +7/16 of a step.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xs[i], 1.0 + (2 * i - 7) / 16.0 * 0.1, 1e-15);
  EXPECT_NEAR(xs[3], 1.0 - 0.1 / 16, 1e-15);
}

// A layer one sixteenth of a cell thick along x: one sample of each x line.
TEST(Averaged, ThinLayerAgainstDirectFormula) {
  const Permittivity layer = [](double x, double, double) { return std::abs(x - 1.0 - 0.1 * 5 / 16) < 0.1 / 32 ? 4.0 : 1.0; };
  EXPECT_NEAR(averaged(layer, point, steps, Axis::X, 8).real(), 8 / (7 + 0.25), 1e-15);
  EXPECT_NEAR(averaged(layer, point, steps, Axis::Y, 8).real(), (7 + 4) / 8.0, 1e-15);
}

TEST(Averaged, ZeroOrNonFinitePermittivityGivesNaN) {
  for (double bad : {0.0, -0.0, std::nan(""), double(INFINITY)}) {
    const Permittivity f = [&](double x, double, double) { return x > 1.04 ? bad : 2.0; };
    EXPECT_TRUE(std::isnan(averaged(f, point, steps, Axis::Y, 8).real())) << bad;
  }
  // Reciprocals that cancel along a line.
  const Permittivity cancel = [](double x, double, double) { return x < 1.0 ? 2.0 : -2.0; };
  EXPECT_TRUE(std::isnan(averaged(cancel, point, steps, Axis::X, 8).real()));
}

}  // namespace
}  // namespace quarnelite::fdfd::three
