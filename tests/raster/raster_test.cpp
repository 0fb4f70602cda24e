/*
 * Tests centres and to_json. centres returns the midpoints of equal cells over the range lo to hi,
 * or an error naming the refused value. to_json writes a Raster as compact JSON with a fixed key
 * order.
 */
#include "raster/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


namespace quarnelite::raster {
namespace {

TEST(Centres, CountsAndPositions) {
  // With step 0.3 over a width of 1, the count is round(1/0.3) = 3, and the cells are widened to
  // 1/3, giving centres 1/6, 1/2 and 5/6.
  const auto three = centres(0, 1, 0.3);
  ASSERT_TRUE(three);
  ASSERT_EQ(three->size(), 3u);
  EXPECT_DOUBLE_EQ((*three)[0], 1.0 / 6);
  EXPECT_DOUBLE_EQ((*three)[1], 0.5);
  EXPECT_DOUBLE_EQ((*three)[2], 5.0 / 6);
  EXPECT_EQ(centres(0, 1, 0.4)->size(), 3u);  // round(2.5) rounds up
  // A step longer than the range still gives one cell, centred halfway.
  EXPECT_EQ(*centres(0, 1, 5), std::vector<double>{0.5});
  // 10000 cells is the most allowed along one side.
  EXPECT_EQ(centres(0, 10000, 1)->size(), 10000u);
  // From -1 to 1 with step 0.5 there are four cells, and the first centre is -1 + 0.25.
  EXPECT_EQ(centres(-1, 1, 0.5)->front(), -0.75);
}

TEST(Centres, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double lo, hi, step;
    const char* message;
  } cases[] = {
      {1, 1, 0.1, "invalid raster: the range 1 to 1 um is empty"},
      {2, 1, 0.1, "invalid raster: the range 2 to 1 um is empty"},
      {nan, 1, 0.1, "invalid raster: the range NaN to 1 um is empty"},
      {0, inf, 0.1, "invalid raster: the range 0 to inf um is empty"},
      {0, 1, 0, "invalid raster: the step must be positive, got 0 um"},
      {0, 1, -0.5, "invalid raster: the step must be positive, got -0.5 um"},
      {0, 1, nan, "invalid raster: the step must be positive, got NaN um"},
      {0, 1, inf, "invalid raster: the step must be positive, got inf um"},
      {0, 10001, 1, "invalid raster: 10001 cells along one side is more than 10000"},
      {0, 1, 1e-300, "invalid raster: 18446744073709551615 cells along one side is more than 10000"},
  };
  // Each refusal must name its value, with NaN and inf spelled out. For step 1e-300, the cell
  // count shows as the largest 64-bit unsigned value.
  for (const auto& c : cases) {
    const auto r = centres(c.lo, c.hi, c.step);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Raster, JsonIsCompactOrderedAndShortest) {
  Raster r{3, 1, 0, 1.5, -0.25, 0.1, {1.1f, 12.25f, std::numeric_limits<float>::quiet_NaN()}};
  // NaN and infinity become null, and whole numbers keep a trailing .0. Floats print in their
  // shortest form, so 1.1f is written as 1.1 and not as its exact binary value.
  EXPECT_EQ(to_json(r), R"({"nx":3,"ny":1,"x0":0.0,"x1":1.5,"y0":-0.25,"y1":0.1,"values":[1.1,12.25,null]})");
  r.values = {-0.0f, std::numeric_limits<float>::infinity(), 2.0f};
  EXPECT_EQ(to_json(r), R"({"nx":3,"ny":1,"x0":0.0,"x1":1.5,"y0":-0.25,"y1":0.1,"values":[-0.0,null,2.0]})");
  // A default Raster writes zero sizes, zero bounds and an empty values array.
  EXPECT_EQ(to_json(Raster{}), R"({"nx":0,"ny":0,"x0":0.0,"x1":0.0,"y0":0.0,"y1":0.0,"values":[]})");
}

}  // namespace
}  // namespace quarnelite::raster
