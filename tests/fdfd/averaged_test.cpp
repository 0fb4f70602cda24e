#include "fdfd/averaged.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarnelite::fdfd {
namespace {

constexpr std::array<double, 2> steps{0.1, 0.2};

TEST(Averaged2d, ConstantStaysConstant) {
  const Permittivity2d four = [](double, double) { return 4.0; };
  for (auto rule : {Averaging::Mean, Averaging::HarmonicAlongX, Averaging::HarmonicAlongY}) {
    const auto eps = averaged(four, {1.0, 2.0}, steps, 8, rule);
    EXPECT_EQ(eps, std::complex<double>(4.0, 0.0));
  }
}

// f = 1 for x < 1, 4 beyond: on a face normal to x at x = 1 each y line is
// uniform (4 lines of 1, 4 of 4): (4 + 16)/8 = 2.5. On a face normal to y
// centred at x = 1 each x line holds four samples of each: 1/((4 + 1)/8) = 1.6.
TEST(Averaged2d, InterfaceAlongAndAcrossTheComponent) {
  const Permittivity2d step = [](double x, double) { return x < 1.0 ? 1.0 : 4.0; };
  EXPECT_DOUBLE_EQ(averaged(step, {1.0, 0.3}, steps, 8, Averaging::HarmonicAlongY).real(), 2.5);
  EXPECT_DOUBLE_EQ(averaged(step, {1.0, 0.3}, steps, 8, Averaging::HarmonicAlongX).real(), 1.6);
  EXPECT_DOUBLE_EQ(averaged(step, {1.0, 0.3}, steps, 8, Averaging::Mean).real(), 2.5);
}

TEST(Averaged2d, SamplesCoverOneCellInOrder) {
  std::vector<std::array<double, 2>> seen;
  const Permittivity2d record = [&](double x, double y) {
    seen.push_back({x, y});
    return 1.0;
  };
  averaged(record, {0.0, 0.0}, {1.0, 2.0}, 8, Averaging::Mean);
  ASSERT_EQ(seen.size(), 64u);
  EXPECT_EQ(seen[0], (std::array<double, 2>{-7.0 / 16, -14.0 / 16}));
  EXPECT_EQ(seen[1], (std::array<double, 2>{-7.0 / 16, -10.0 / 16}));  // y inner
  EXPECT_EQ(seen[63], (std::array<double, 2>{7.0 / 16, 14.0 / 16}));
  seen.clear();
  averaged(record, {0.0, 0.0}, {1.0, 2.0}, 8, Averaging::HarmonicAlongX);
  EXPECT_EQ(seen[1], (std::array<double, 2>{-5.0 / 16, -14.0 / 16}));  // x inner, harmonic along x
}

TEST(Averaged2d, ZeroSampleSpoilsAFaceButNotACell) {
  const Permittivity2d hole = [](double x, double y) { return x > 0.03 && x < 0.032 && y > 0 ? 0.0 : 2.0; };
  EXPECT_TRUE(std::isnan(averaged(hole, {0.0, 0.0}, steps, 8, Averaging::HarmonicAlongY).real()));
  EXPECT_TRUE(std::isnan(averaged(hole, {0.0, 0.0}, steps, 8, Averaging::HarmonicAlongX).real()));
  EXPECT_DOUBLE_EQ(averaged(hole, {0.0, 0.0}, steps, 8, Averaging::Mean).real(), 2.0 * 60 / 64);
}

}  // namespace
}  // namespace quarnelite::fdfd
