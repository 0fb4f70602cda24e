#include "stack/structure.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnelite::stack {
namespace {

TEST(Views, TopAndSideOfTheSoiStack) {
  Structure s(LayerStack::soi_220());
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
  Structure s(LayerStack::soi_220());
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
}  // namespace quarnelite::stack
