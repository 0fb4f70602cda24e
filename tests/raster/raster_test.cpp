#include "raster/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stack/structure.hpp"

namespace quarnelite::raster {
namespace {

TEST(Centres, CountsAndPositions) {
  const auto three = centres(0, 1, 0.3);
  ASSERT_TRUE(three);
  ASSERT_EQ(three->size(), 3u);
  EXPECT_DOUBLE_EQ((*three)[0], 1.0 / 6);
  EXPECT_DOUBLE_EQ((*three)[1], 0.5);
  EXPECT_DOUBLE_EQ((*three)[2], 5.0 / 6);
  EXPECT_EQ(centres(0, 1, 0.4)->size(), 3u);  // round(2.5) rounds up
  EXPECT_EQ(*centres(0, 1, 5), std::vector<double>{0.5});
  EXPECT_EQ(centres(0, 10000, 1)->size(), 10000u);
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
  for (const auto& c : cases) {
    const auto r = centres(c.lo, c.hi, c.step);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Raster, JsonIsCompactOrderedAndShortest) {
  Raster r{3, 1, 0, 1.5, -0.25, 0.1, {1.1f, 12.25f, std::numeric_limits<float>::quiet_NaN()}};
  EXPECT_EQ(to_json(r), R"({"nx":3,"ny":1,"x0":0.0,"x1":1.5,"y0":-0.25,"y1":0.1,"values":[1.1,12.25,null]})");
  r.values = {-0.0f, std::numeric_limits<float>::infinity(), 2.0f};
  EXPECT_EQ(to_json(r), R"({"nx":3,"ny":1,"x0":0.0,"x1":1.5,"y0":-0.25,"y1":0.1,"values":[-0.0,null,2.0]})");
  EXPECT_EQ(to_json(Raster{}), R"({"nx":0,"ny":0,"x0":0.0,"x1":0.0,"y0":0.0,"y1":0.0,"values":[]})");
}

TEST(Views, TopAndSideOfTheSoiStack) {
  stack::Structure s(stack::LayerStack::soi_220());
  ASSERT_TRUE(s.draw("Si", geometry::Shape::Rectangle{{0.5, 10}, {0, 0}}));
  const double lambda = 1.55;
  const float eps_si = static_cast<float>(material::silicon().permittivity(lambda)->real());
  const float eps_ox = static_cast<float>(material::silica().permittivity(lambda)->real());
  const auto top = s.top_view("Si", -1, 1, -0.5, 0.5, 0.25, lambda);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->nx, 8u);
  EXPECT_EQ(top->ny, 4u);
  EXPECT_EQ(top->x0, -1.0);
  EXPECT_EQ(top->y1, 0.5);
  // Columns at x = -0.875 ... 0.875: the rectangle holds |x| <= 0.25.
  for (std::size_t j = 0; j < 4; ++j)
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_EQ(top->values[j * 8 + i], (i == 3 || i == 4) ? eps_si : eps_ox) << i << "," << j;
  const auto side = s.side_view(0, -1, 1, 1.5, 2.5, 0.1, lambda);
  ASSERT_TRUE(side);
  EXPECT_EQ(side->nx, 20u);
  EXPECT_EQ(side->ny, 10u);
  EXPECT_EQ(side->y0, 1.5);
  EXPECT_EQ(side->y1, 2.5);
  // Rows at z = 1.55 ... 2.45: only rows 5 and 6 (z = 2.05, 2.15) lie in the Si layer.
  for (std::size_t j = 0; j < 10; ++j) {
    EXPECT_EQ(side->values[j * 20 + 10], (j == 5 || j == 6) ? eps_si : eps_ox) << j;
    EXPECT_EQ(side->values[j * 20 + 0], eps_ox) << j;
  }
  EXPECT_EQ(s.top_view("Poly", 0, 1, 0, 1, 0.1, lambda).error().message(),
            "invalid raster: the stack has no layer Poly");
  EXPECT_EQ(s.side_view(NAN, 0, 1, 0, 1, 0.1, lambda).error().message(),
            "invalid raster: the cut must be at a finite y, got NaN um");
  EXPECT_EQ(s.top_view("Si", 0, 1, 1, 1, 0.1, lambda).error().message(),
            "invalid raster: the range 1 to 1 um is empty");
}

TEST(Views, WavelengthOutsideASampledMaterial) {
  stack::Structure s(stack::LayerStack::soi_220());
  // Silicon is valid from 1.2 um: the BOX layer (silica only) samples fine at 1.0.
  EXPECT_TRUE(s.top_view("BOX", 0, 1, 0, 1, 0.5, 1.0));
  EXPECT_TRUE(s.top_view("Si", 0, 1, 0, 1, 0.5, 1.0));  // no silicon shape yet
  ASSERT_TRUE(s.draw("Si", geometry::Shape::Circle{0.1, {0.75, 0.75}}));
  const auto r = s.top_view("Si", 0, 1, 0, 1, 0.5, 1.0);
  ASSERT_FALSE(r);
  const auto* outside = r.error().get_if<error::OutsideValidity>();
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->material, "Si");
  EXPECT_EQ(outside->wavelength_um, 1.0);
  EXPECT_EQ(outside->shortest_um, 1.2);
  // The substrate is silicon: a side view reaching below z = 0 fails too.
  EXPECT_FALSE(s.side_view(0, 0, 1, -1, 1, 0.5, 1.0));
}

}  // namespace
}  // namespace quarnelite::raster
