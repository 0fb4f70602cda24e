#include "job/modes_maps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "job/structure.hpp"
#include "pool/memory.hpp"

namespace quarnelite::job {
namespace {

using mode::vector::CrossSection;
using mode::vector::Permittivity;

stack::Structure soi(std::span<const RectSpec> rects) {
  return draw(stack::LayerStack::soi_220(), rects, {}, {}).value();
}

TEST(ModesCrossSection, NodesOnEdgesAndInterfaces) {
  // Edges at -1.7 (outside the window) and 0.3.
  const RectSpec rects[] = {{"Si", {-0.7, 0}, {2, 1}}};
  auto cs = cross_section(soi(rects), rects, {}, {}, 0, {0, 2}, {1, 3}, 0.5, 1.55).value();
  const double nodes[] = {0, 0.3, 0.8, 1.3, 1.65, 2};
  ASSERT_EQ(cs.x().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(cs.x()[i], nodes[i], 1e-12) << i;
  // The layer interfaces 2 and 2.22 inside the z window are nodes; 0 is not.
  EXPECT_NE(std::find(cs.y().begin(), cs.y().end(), 2.0), cs.y().end());
  EXPECT_NE(std::find(cs.y().begin(), cs.y().end(), 2.22), cs.y().end());
  EXPECT_EQ(cs.y().front(), 1.0);
  EXPECT_EQ(cs.y().back(), 3.0);
  // Silicon in the cell left of 0.3 in the core, oxide right of it.
  const std::size_t core = static_cast<std::size_t>(std::find(cs.y().begin(), cs.y().end(), 2.0) - cs.y().begin());
  EXPECT_GT(cs.cell(0, static_cast<std::ptrdiff_t>(core)).xx.real(), 11.0);
  EXPECT_LT(cs.cell(1, static_cast<std::ptrdiff_t>(core)).xx.real(), 3.0);
  EXPECT_EQ(cs.cell(0, static_cast<std::ptrdiff_t>(core)).xy, 0.0);

  // A rect whose y edge lies on the cut gives no point; a ring cut through
  // its hole gives four.
  const RectSpec touching[] = {{"Si", {-0.7, 0.5}, {2, 1}}};
  EXPECT_EQ(cross_section(soi(touching), touching, {}, {}, 0, {0, 2}, {-1, 1}, 0.5, 1.55).value().x(),
            (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  const RectSpec quarter[] = {{"Si", {-0.75, 0}, {2, 1}}};
  EXPECT_EQ(cross_section(soi(quarter), quarter, {}, {}, 0, {0, 2}, {-1, 1}, 0.5, 1.55).value().x(),
            (std::vector<double>{0, 0.25, 0.75, 1.25, 1.75, 2}));
  const RingSpec ring[] = {{"Si", {1, 0}, 0.6, 0.2}};
  const auto ring_cs =
      cross_section(draw(stack::LayerStack::soi_220(), {}, {}, ring).value(), {}, {}, ring, 0, {0, 2}, {-1, 1}, 0.1, 1.55)
          .value();
  for (double edge : {0.3, 0.5, 1.5, 1.7}) {
    EXPECT_TRUE(std::ranges::any_of(ring_cs.x(), [&](double x) { return std::abs(x - edge) < 1e-12; })) << edge;
  }
}

TEST(ModesCrossSection, Refusals) {
  const RectSpec rects[] = {{"Si", {0, 0}, {0.5, 1}}};
  auto bad = cross_section(soi(rects), rects, {}, {}, 0, {-1, 1}, {-1, 1}, 0.5, -1);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().debug().find("wavelength"), std::string::npos);
  // A window at most one step wide and free of fixed points: two nodes.
  auto thin = cross_section(soi(rects), rects, {}, {}, 0, {-1, 1}, {3, 3.4}, 0.5, 1.55);
  ASSERT_FALSE(thin);
  EXPECT_NE(thin.error().debug().find("needs at least 3 nodes along y, got 2"), std::string::npos);
  // 10000 x 10000 cells would need 1.2e12 bytes: refused before allocating,
  // against the memory the process may have.
  {
    const pool::TestMemoryBudget budget(std::size_t{1} << 40);
    auto huge = check_modes_memory(1e8);
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.error().debug().find("about 1200000000000 bytes to solve (12000 a cell), more than this machine's "
                                        "1099511627776 bytes of memory"),
              std::string::npos)
        << huge.error().debug();
    EXPECT_TRUE(check_modes_memory(1000));
  }
  {
    // 12 MB for 1000 cells: a 10 MB limit (a small container) refuses them.
    const pool::TestMemoryBudget budget(10'000'000);
    EXPECT_FALSE(check_modes_memory(1000));
    EXPECT_TRUE(check_modes_memory(800));
  }
}

// A 3 x 1 cell cross-section over [0, 3] x [0, 1] with given Ex, Ez.
struct Maps : ::testing::Test {
  CrossSection cs = CrossSection::make({0, 1, 2, 3}, {0, 0.5, 1}, std::vector<Permittivity>(6, Permittivity::isotropic(1)))
                        .value();
  mode::fields::Fields fields(std::vector<std::complex<double>> across, std::vector<std::complex<double>> vertical) {
    mode::fields::Fields f;
    f.area.assign(across.size(), 0.5);
    for (std::size_t c = 0; c < across.size(); ++c) f.e.push_back({across[c], vertical[c], 0});
    return f;
  }
};

TEST_F(Maps, SignedFieldPhaseAndScale) {
  // Cells x-major: (0,0) (0,1) (1,0) (1,1) (2,0) (2,1).
  auto f = fields({1, 1, -2, -2, 0, 0}, {0, 0, 0, 0, 0, 0});
  auto [name, map] = signed_field(f, cs, "y", 0, 3, 0, 1, 1);
  EXPECT_EQ(name, "Ey");
  ASSERT_EQ(map.nx, 3u);
  ASSERT_EQ(map.ny, 1u);
  EXPECT_EQ(map.values, (std::vector<float>{-0.5f, 1.0f, 0.0f}));
  // Equal powers: named after the across axis; more vertical power: "Ez".
  EXPECT_EQ(signed_field(fields({1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}), cs, "x", 0, 3, 0, 1, 1).first, "Ex");
  EXPECT_EQ(signed_field(fields({1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}), cs, "x", 0, 3, 0, 1, 1).first, "Ez");
  // A field of zeros gives zeros, not NaN.
  auto zero = signed_field(fields({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), cs, "x", 0, 3, 0, 1, 1).second;
  EXPECT_EQ(zero.values, (std::vector<float>{0, 0, 0}));
}

TEST_F(Maps, SampleCountsAndCells) {
  auto f = fields({1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(intensity(f, cs, 0, 3.0, 0, 1, 0.02).nx, 150u);
  EXPECT_EQ(intensity(f, cs, 0, 0.5, 0, 1, 0.2).nx, 3u);
  // Rows from y0: row 0 in the lower cells; a wider window repeats edges.
  auto map = intensity(f, cs, -1, 4, 0, 1, 1);
  ASSERT_EQ(map.ny, 1u);
  auto two_rows = intensity(f, cs, 0, 3, 0, 1, 0.5);
  ASSERT_EQ(two_rows.nx, 6u);
  ASSERT_EQ(two_rows.ny, 2u);
  EXPECT_FLOAT_EQ(two_rows.values[0], 1.0f / 36);
  EXPECT_FLOAT_EQ(two_rows.values[6], 4.0f / 36);
  EXPECT_FLOAT_EQ(two_rows.values[11], 1.0f);
  auto wide = intensity(f, cs, -1, 4, 0, 0.5, 1);
  EXPECT_FLOAT_EQ(wide.values.front(), wide.values[1]);
  EXPECT_FLOAT_EQ(wide.values.back(), wide.values[3]);
}

}  // namespace
}  // namespace quarnelite::job
