// The permittivity function of an fdtd job, on small stacks of constant
// materials whose permittivities are exact squares.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "job/fdtd/permittivity.hpp"
#include "material/material.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job::fdtd {
namespace {

using geometry::Shape;
using material::Constant;
using material::Material;

Material constant(std::string name, double n, double k = 0, double shortest = 0.1, double longest = 10) {
  return *Material::make(std::move(name), Constant{n, k}, {}, shortest, longest);
}

// Substrate eps 1, layers "a" (0 to 0.5: eps 4 in shapes, 9 around) and "b"
// (0.5 to 1.25: 16 and 25), cladding 36.
stack::Structure two_layers(Material a_material = constant("A", 2)) {
  auto stack = stack::LayerStack::make(
      constant("sub", 1),
      {stack::Layer{std::move(a_material), constant("Abg", 3), "a", 0.5},
       stack::Layer{constant("B", 4), constant("Bbg", 5), "b", 0.75}},
      constant("clad", 6));
  EXPECT_TRUE(stack) << stack.error().message();
  return stack::Structure(std::move(*stack));
}

TEST(FdtdPermittivity, LayersByZAndShapesByContainment) {
  auto structure = two_layers();
  ASSERT_TRUE(structure.draw("a", Shape::Rectangle{{2, 1}, {0, 0}}));
  const auto eps = Permittivity::three_d(structure, 1.55);
  ASSERT_TRUE(eps) << eps.error().message();
  EXPECT_EQ(eps->layers(), 2u);
  struct Case {
    double x, y, z, want;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, -1e-12, 1},   // substrate just below 0
           {0, 0, 0, 4},        // z = 0 lies in the first layer, inside the rectangle
           {5, 0, 0.25, 9},     // first layer, outside
           {1, 0.5, 0.25, 4},   // the rectangle's corner counts as inside
           {1, 0.1, 0.25, 4},   // its edge too
           {0, 0, 0.5, 25},     // the first layer's top belongs to "b", which has no shapes
           {0, 0, 1.2, 25},
           {0, 0, 1.25, 36},    // the last top: cladding
           {0, 0, 100, 36},
       }) {
    EXPECT_EQ((*eps)(c.x, c.y, c.z), c.want) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(FdtdPermittivity, IndexAgreesWithAScanOverManyShapes) {
  auto structure = two_layers();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(-5, 5);
  std::vector<Shape> shapes;
  for (int i = 0; i < 60; ++i) {
    const geometry::Point c{at(rng), at(rng)};
    if (i % 2) {
      shapes.emplace_back(Shape::Circle{0.3, c});
    } else {
      shapes.emplace_back(Shape::Rectangle{{0.4, 0.2}, c});
    }
    ASSERT_TRUE(structure.draw("b", shapes.back()));
  }
  const auto eps = Permittivity::three_d(structure, 1.55);
  ASSERT_TRUE(eps);
  for (int i = 0; i < 4000; ++i) {
    const double x = at(rng), y = at(rng);
    bool inside = false;
    for (const auto& s : shapes) inside = inside || s.contains(x, y);
    ASSERT_EQ((*eps)(x, y, 0.7), inside ? 16 : 25) << x << " " << y;
  }
}

// Rows give what points give, in 3-D at every kind of z (substrate, a layer's
// top, a layer with and without shapes, cladding) and in 2-D.
TEST(FdtdPermittivity, RowsAgreeWithPoints) {
  auto structure = two_layers();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(-3, 3);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(structure.draw("a", Shape::Circle{0.3, {at(rng), at(rng)}}));
    ASSERT_TRUE(structure.draw("b", Shape::Rectangle{{0.4, 0.2}, {at(rng), at(rng)}}));
  }
  const auto three = Permittivity::three_d(structure, 1.55);
  const auto two = Permittivity::two_d(structure, {0, 0.5}, true, 1.55);
  ASSERT_TRUE(three && two);
  std::vector<double> xs(500), out(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = -3 + 0.012 * static_cast<double>(i);
  for (const auto* eps : {&*three, &*two})
    for (double y : {-1.3, 0.0, 0.7})
      for (double z : {-0.1, 0.0, 0.25, 0.5, 0.9, 1.25, 3.0}) {
        (*eps)(xs.data(), xs.size(), y, z, out.data());
        for (std::size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(out[i], (*eps)(xs[i], y, z)) << xs[i] << " " << y << " " << z;
      }
}

TEST(FdtdPermittivity, CalledFromSeveralThreadsAgrees) {
  auto structure = two_layers();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(structure.draw("a", Shape::Circle{0.2, {0.5 * i - 5, 0}}));
  const auto eps = Permittivity::three_d(structure, 1.55);
  ASSERT_TRUE(eps);
  auto sum = [&](int t) {
    double s = 0;
    for (int i = 0; i < 20000; ++i) s += (*eps)(-5 + 1e-3 * ((i * 7 + t) % 10000), 0.1, 0.2);
    return s;
  };
  std::vector<double> sums(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { sums[t] = sum(0); });
  for (auto& t : threads) t.join();
  for (double s : sums) EXPECT_EQ(s, sum(0));
}

TEST(FdtdPermittivity, RefusalsInOrder) {
  // eps = 1 - k^2 + 2k i: Im/Re is about 2k.
  EXPECT_TRUE(Permittivity::three_d(two_layers(constant("A", 1, 5e-11)), 1.55));
  const auto lossy = Permittivity::three_d(two_layers(constant("A", 1, 5e-9)), 1.55);
  ASSERT_FALSE(lossy);
  EXPECT_EQ(lossy.error().message(),
            "can't read task: A is lossy at 1.55 um (eps = 1+0.00000001i): an fdtd job's materials must be lossless");

  // A range that excludes the wavelength: the material's own error, before
  // the lossy background of a later layer would be met.
  const auto outside = Permittivity::three_d(two_layers(constant("A", 2, 0, 0.2, 1.5)), 1.55);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().name(), "OutsideValidity");
  // The range's ends pass.
  EXPECT_TRUE(Permittivity::three_d(two_layers(constant("A", 2, 0, 0.2, 1.55)), 1.55));

  std::vector<stack::Layer> layers;
  for (int i = 0; i < 17; ++i) layers.push_back({constant("A", 2), constant("B", 3), "l" + std::to_string(i), 0.1});
  auto tall = stack::LayerStack::make(constant("sub", 1), layers, constant("clad", 1));
  ASSERT_TRUE(tall);
  const auto refused = Permittivity::three_d(stack::Structure(*tall), 1.55);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "can't read task: an fdtd job's stack may have at most 16 layers");
  layers.pop_back();
  EXPECT_TRUE(Permittivity::three_d(
      stack::Structure(*stack::LayerStack::make(constant("sub", 1), layers, constant("clad", 1))), 1.55));
}

TEST(FdtdPermittivity, TwoDimensionalTableByCoveredLayers) {
  // "a" guides (core 2 inside shapes, 3 around); "b" above it, no shapes.
  auto structure = two_layers();
  ASSERT_TRUE(structure.draw("a", Shape::Rectangle{{2, 1}, {0, 0}}));
  ASSERT_TRUE(structure.draw("b", Shape::Circle{0.5, {3, 0}}));
  const auto eps = Permittivity::two_d(structure, {0, 0.5}, true, 1.55);
  ASSERT_TRUE(eps) << eps.error().message();
  ASSERT_EQ(eps->table().size(), 4u);
  // Every entry lies between the core's cladding-side bounds: a guided
  // index is above the largest neighbour, or the core's own index.
  const auto& t = eps->table();
  // Mask 0: core 3 under 5: the upper neighbour is higher, so the core's
  // own index 3. Likewise mask 2 (b covered: 4 above 3). Mask 1: core 2
  // under 5: 2. Mask 3: core 2 under 4: 2.
  EXPECT_EQ(t[0], 9);
  EXPECT_EQ(t[1], 4);
  EXPECT_EQ(t[2], 9);
  EXPECT_EQ(t[3], 4);
  EXPECT_EQ((*eps)(0, 0, 123), t[1]);    // inside the rectangle, any z
  EXPECT_EQ((*eps)(1, 0.5, -7), t[1]);   // on its corner
  EXPECT_EQ((*eps)(3, 0, 0), t[2]);      // under b's circle only
  EXPECT_EQ((*eps)(10, 10, 0), t[0]);
}

TEST(FdtdPermittivity, TwoDimensionalGuidedIndexAndNoLossTest) {
  // A guiding core: sub 1, core 3 (or a lossy 2 inside shapes), cladding 1.
  auto stack = stack::LayerStack::make(constant("sub", 1),
                                       {stack::Layer{constant("L", 2, 1e-3), constant("core", 3), "a", 0.3}},
                                       constant("clad", 1));
  ASSERT_TRUE(stack);
  const auto eps = Permittivity::two_d(stack::Structure(*stack), {0, 0.3}, true, 1.55);
  ASSERT_TRUE(eps) << eps.error().message();
  ASSERT_EQ(eps->table().size(), 2u);
  EXPECT_GT(eps->table()[0], 1);
  EXPECT_LT(eps->table()[0], 9);
}

}  // namespace
}  // namespace quarnelite::job::fdtd
