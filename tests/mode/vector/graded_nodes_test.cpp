#include "mode/vector/graded_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panic.hpp"

namespace quarnelite::mode::vector {
namespace {

void expect_nodes(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(GradedNodes, TableOfPlacements) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    std::vector<double> fixed;
    double low, high, h, growth, maximum;
    std::vector<double> nodes;
  };
  const Case cases[] = {
      // A last step of 0.1 < h/2 is merged: 0.9 moves to 0.8.
      {0, 1, {}, 0, 1, 0.3, 0, 0.3, {0, 0.3, 0.6, 0.8, 1}},
      {0, 1, {}, 0, 1, 0.25, 0, 0.25, {0, 0.25, 0.5, 0.75, 1}},
      // Outside the box the step grows with the distance, capped at 2.
      {0, 10, {}, 4, 6, 0.5, 0.5, 2, {0, 2, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7.25, 8.375, 10}},
      // A fixed point within 1e-12 below b replaces b; points outside (a, b),
      // at a or b, or NaN-free infinities are ignored; near twins give one node.
      {0, 1, {1 - 1e-13, 0, -2, inf, 0.5, 0.5 + 1e-13}, 0, 1, 0.5, 0, 0.5, {0, 0.5, 1 - 1e-13}},
      // A maximum below h acts as h.
      {0, 1, {}, 0, 1, 0.5, 0, 0.1, {0, 0.5, 1}},
      // A single step cannot merge.
      {0, 1, {0.95}, 0, 1, 2, 0, 2, {0, 0.95, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    expect_nodes(graded_nodes(c.a, c.b, c.fixed, c.low, c.high, c.h, c.growth, c.maximum), c.nodes);
  }
}

TEST(GradedNodes, BrokenPreconditionsPanic) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> none;
  EXPECT_THROW(graded_nodes(1, 1, none, 0, 1, 0.1, 0, 1), Panic);
  EXPECT_THROW(graded_nodes(0, 1, none, 0, 1, 0, 0, 1), Panic);
  EXPECT_THROW(graded_nodes(0, 1, none, 0, 1, 0.1, -1, 1), Panic);
  EXPECT_THROW(graded_nodes(0, 1, std::vector{nan}, 0, 1, 0.1, 0, 1), Panic);
  try {
    graded_nodes(0, 1, none, 0, 1, 0.1, 0, nan);
    FAIL();
  } catch (const Panic& p) {
    EXPECT_STREQ(p.what(), "graded_nodes needs a maximum, a box and fixed points that are numbers");
  }
  // -0 growth passes.
  EXPECT_EQ(graded_nodes(0, 1, none, 0, 1, 0.5, -0.0, 0.5).size(), 3u);
}

TEST(GradedNodes, StepBelowTheSpacingOfDoublesPanicsInsteadOfLooping) {
  // Near 1e20 doubles lie 16384 apart: a step of 1 never advances.
  const std::vector<double> none;
  EXPECT_THROW(graded_nodes(1e20, 1e20 + 1e6, none, 1e20, 1e20 + 1e6, 1.0, 0, 1.0), Panic);
}

}  // namespace
}  // namespace quarnelite::mode::vector
