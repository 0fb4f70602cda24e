/*
 * Tests for layer stacks and the structures drawn on them. LayerStack::make is checked for the
 * first error it reports, the presets for their layer spans, and Structure::material_at for which
 * material it picks on boundaries. A structure keeps shapes and indexes per layer (index 0 is BOX,
 * 1 is Si in the SOI preset). The per-layer index must agree with a brute-force scan and must grow
 * after each draw. When sixteen threads query one structure at the same time, they must all get
 * the same answers and share one cache object.
 */
#include "stack/structure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace quarnelite::stack {
namespace {

using geometry::Shape;

// Every test layer is silicon with a silica fill, so only the name and thickness vary between
// cases.
Layer layer(std::string name, double thickness) {
  return {material::silicon(), material::silica(), std::move(name), thickness};
}

TEST(LayerStack, RefusesBadLayersWithTheFirstFailure) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each case pairs a layer list with the exact message it must fail with. The empty list fails
  // before any layer is looked at, and both zero and negative zero count as non-positive
  // thicknesses.
  const std::pair<std::vector<Layer>, const char*> cases[] = {
      {{}, "invalid layer stack: needs at least one layer"},
      {{layer("Si", 0.0)}, "invalid layer stack: layer Si has thickness 0 um"},
      {{layer("Si", -0.0)}, "invalid layer stack: layer Si has thickness -0 um"},
      {{layer("a", 1), layer("b", nan)}, "invalid layer stack: layer b has thickness NaN um"},
      {{layer("a", inf)}, "invalid layer stack: layer a has thickness inf um"},
      {{layer("Si", 1), layer("Si", 1)}, "invalid layer stack: two layers are named Si"},
      // Thickness of a layer is checked before its name.
      {{layer("Si", 1), layer("Si", -1)}, "invalid layer stack: layer Si has thickness -1 um"},
  };
  for (const auto& [layers, message] : cases) {
    const auto s = LayerStack::make(material::silicon(), layers, material::silica());
    ASSERT_FALSE(s) << message;
    EXPECT_EQ(s.error().message(), message);
  }
  // The smallest positive subnormal double is still accepted, so any thickness above zero passes.
  EXPECT_TRUE(LayerStack::make(material::silicon(), {layer("thin", 4.9e-324)}, material::silica()));
  // The second argument of soi is the BOX thickness, which is checked like any other layer.
  EXPECT_EQ(LayerStack::soi(0.22, 0).error().message(), "invalid layer stack: layer BOX has thickness 0 um");
  EXPECT_EQ(LayerStack::nitride(-1, 2).error().message(), "invalid layer stack: layer SiN has thickness -1 um");
}

TEST(LayerStack, PresetsAndSpans) {
  const LayerStack s = LayerStack::soi_220();
  EXPECT_EQ(s, *LayerStack::soi(0.22, 2));
  const auto si = s.layer("Si");
  ASSERT_TRUE(si);
  // The BOX layer fills z 0 to 2, so the Si layer spans from 2 to 2 + 0.22.
  EXPECT_EQ(si->bottom_z, 2.0);
  EXPECT_EQ(si->top_z, 2.22);
  EXPECT_EQ(si->layer->material.name(), "Si");
  EXPECT_FALSE(s.layer("SiN"));
  const auto n = LayerStack::nitride(0.4, 3);
  EXPECT_EQ(n->layers()[1].name, "SiN");
  EXPECT_EQ(n->layers()[1].material.name(), "Si3N4");
  // The first argument of nitride sets the SiN layer, and the second sets the layer below it.
  EXPECT_EQ(n->layers()[0].thickness, 3.0);
  EXPECT_EQ(n->substrate().name(), "Si");
  EXPECT_EQ(n->cladding().name(), "SiO2");
}

TEST(Structure, MaterialByHeightAndShapes) {
  Structure s(LayerStack::soi_220());
  ASSERT_TRUE(s.draw("Si", Shape::Rectangle{{1, 0.5}, {0, 0}}));
  const struct {
    double x, z;
    const char* name;
  } cases[] = {
      {0, -0.001, "Si"},  // substrate
      {0, -0.0, "SiO2"},  // -0 is not below 0: the BOX fill
      {0, 0, "SiO2"},     {0, 1.9, "SiO2"},
      {0, 2, "Si"},       // the boundary belongs to the upper layer, inside the shape
      {5, 2, "SiO2"},     // the Si layer's fill
      {0.5, 2.1, "Si"},   // on the rectangle's edge
      {0, 2.22, "SiO2"},  // the top surface belongs to the cladding
      {0, NAN, "SiO2"},
  };
  // Every case uses y = 0. The rectangle, centred at the origin, is 1 wide, so x = 0.5 lies on its
  // edge.
  for (const auto& c : cases) EXPECT_EQ(s.material_at(c.x, 0, c.z).name(), c.name) << c.x << " " << c.z;
  // The cladding and the fill are distinct objects even with one material.
  EXPECT_EQ(&s.material_at(0, 0, 3), &s.stack().cladding());
  EXPECT_EQ(&s.material_at(5, 0, 2.1), &s.stack().layers()[1].fill);
  const auto bad = s.draw("Poly", Shape::Circle{1, {0, 0}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid structure: the stack has no layer Poly");
  // The failed draw added nothing: layer 1 (Si) still holds only the rectangle.
  EXPECT_EQ(s.shapes()[1].size(), 1u);
  // Chaining.
  ASSERT_TRUE(s.draw("BOX", Shape::Circle{0.1, {9, 9}})->get().draw("BOX", Shape::Circle{0.1, {8, 8}}));
  EXPECT_EQ(s.shapes()[0].size(), 2u);
}

TEST(Structure, IndexAnswersLikeAScanAndIsRebuiltAfterDraw) {
  Structure s(LayerStack::soi_220());
  // The nine circles have radius 0.4 and centres one unit apart, which leaves 0.2-wide gaps of
  // oxide between them.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(s.draw("Si", Shape::Circle{0.4, {double(i), 0}}));
  const auto at = [&](double x, double y) { return s.material_at(x, y, 2.1).name(); };
  EXPECT_EQ(at(3.4, 0), "Si");       // circle 3's edge
  EXPECT_EQ(at(3.5, 0), "SiO2");
  EXPECT_EQ(at(8, 0.4), "Si");
  EXPECT_EQ(s.indexes()[1].ids().size(), 9u);
  EXPECT_EQ(s.indexes()[0].ids().size(), 0u);
  // The sweep compares the indexed lookup with a linear contains() over every Si shape at about
  // 5000 points.
  for (double x = -1; x < 10; x += 0.05)
    for (double y = -0.6; y < 0.6; y += 0.05) {
      bool scan = false;
      for (const Shape& shape : s.shapes()[1]) scan = scan || shape.contains(x, y);
      ASSERT_EQ(s.covered(1, x, y), scan) << x << "," << y;
    }
  // A shape far from the others fails unless the index is rebuilt after the draw.
  ASSERT_TRUE(s.draw("Si", Shape::Rectangle{{1, 1}, {20, 0}}));
  EXPECT_EQ(at(20, 0), "Si");
  EXPECT_EQ(s.indexes()[1].ids().size(), 10u);
}

TEST(Structure, ConcurrentQueriesBuildTheCacheOnceAndAgree) {
  Structure s(LayerStack::soi_220());
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(s.draw("Si", Shape::Circle{0.5, {u(rng), u(rng)}}));
  std::vector<geometry::Point> points;
  for (int k = 0; k < 20000; ++k) points.push_back({u(rng), u(rng)});
  // The serial answers of a copy (its own cache).
  const Structure copy = s;
  std::vector<const material::Material*> expected;
  for (const auto p : points) expected.push_back(&copy.material_at(p.x, p.y, 2.1));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(16, 0);
  std::vector<const Indexes*> caches(16);
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < points.size(); ++k) {
        const auto* m = &s.material_at(points[k].x, points[k].y, 2.1);
        // Names are compared because the expected pointers belong to the copy's materials.
        mismatches[t] += m->name() != expected[k]->name();
      }
      caches[t] = &s.indexes();
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(mismatches[t], 0);
    // Every thread sees the same Indexes object, so the cache was built only once.
    EXPECT_EQ(caches[t], caches[0]);
  }
}

}  // namespace
}  // namespace quarnelite::stack
