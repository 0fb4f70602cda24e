/*
 * Checks `CrossSection` and its numbering of unknowns. `make` validates nodes and cells in a fixed
 * order. `with_boundaries` takes edges in the order west, east, south, north and refuses walls
 * beside cells with off-diagonal permittivity. `with_pml` takes layer thicknesses in that same
 * order, then a strength, and refuses bad values, layers that do not fit, and layers on wall
 * edges. `stretched` gives complex coordinates inside the layers, and `cell` clamps indices.
 * `Numbering` maps each remaining (component, node) pair to a dense index, with nodes numbered
 * ix·ny + iy.
 */
#include "mode/vector/cross_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mode/vector/numbering.hpp"
#include "../../support/error_reason.hpp"

namespace quarnelite::mode::vector {
namespace {

using testing::reason;
// Non-finite values for node and permittivity checks.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Spacings exact in binary, so window sums compare exactly.
std::vector<double> range(std::size_t n, double h = 0.125) {
  // Node i is at h·i, so 7 nodes span a window of 0.75 at the default step.
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = h * static_cast<double>(i);
  return v;
}

// nx × ny nodes make (nx−1)(ny−1) cells, all with the same isotropic permittivity.
CrossSection uniform(std::size_t nx, std::size_t ny, Complex eps = 2.0) {
  return CrossSection::make(range(nx), range(ny), std::vector((nx - 1) * (ny - 1), Permittivity::isotropic(eps)))
      .value();
}

// Where a case breaks several rules, its message shows which check runs first.
TEST(CrossSection, MakeRefusesInCheckOrder) {
  const auto iso = Permittivity::isotropic(2.0);
  struct Case {
    std::vector<double> x, y;
    std::vector<Permittivity> cells;
    const char* expected;
  };
  Permittivity bad = iso;
  // An infinite imaginary part in an off-diagonal entry is enough to be refused as non-finite.
  bad.yx = Complex(0.0, kInf);
  const Case cases[] = {
      {{0, 1}, {0, 1, 2}, {}, "cross-section | needs at least 3 nodes along x, got 2"},
      {{0, 1, 1}, {0}, {}, "cross-section | the x nodes must be finite and strictly increasing"},
      {{0, kNan, 2}, {0}, {}, "cross-section | the x nodes must be finite and strictly increasing"},
      {{0, 1, 2}, {0, 1}, {}, "cross-section | needs at least 3 nodes along y, got 2"},
      {{0, 1, 2}, {0, 2, 1}, {}, "cross-section | the y nodes must be finite and strictly increasing"},
      {{0, 1, 2, 3}, {0, 1, 2}, std::vector(5, iso), "cross-section | needs 6 cells, got 5"},
      {{0, 1, 2}, {0, 1, 2}, {iso, iso, bad, iso}, "cross-section | every permittivity must be finite"},
  };
  for (const auto& c : cases) {
    const auto made = CrossSection::make(c.x, c.y, c.cells);
    ASSERT_FALSE(made) << c.expected;
    EXPECT_EQ(reason(made.error()), c.expected);
  }
  // Three nodes per axis with four cells is the smallest accepted cross-section.
  EXPECT_TRUE(CrossSection::make({0, 1, 2}, {0, 1, 2}, std::vector(4, iso)));
}

TEST(CrossSection, WallsNeedDiagonalCellsBesideThem) {
  // 4 x 3 nodes: 3 x 2 cells; one anisotropic cell in the first column, row 1.
  std::vector cells(6, Permittivity::isotropic(2.0));
  // Cells are stored column by column, at index ix·(ny−1) + iy, so index 1 is the west column, top
  // row. Only ε_xy is set, yet that already fails the wall rule.
  cells[0 * 2 + 1].xy = 0.5;
  const auto make = [&] { return CrossSection::make(range(4), range(3), cells).value(); };
  const auto refused = make().with_boundaries({Edge::Zero, Edge::Electric, Edge::Magnetic, Edge::Magnetic});
  EXPECT_EQ(reason(refused.error()),
            "cross-section | a wall on the north edge needs the cells beside it to have ε_xy = ε_yx = 0");
  for (const Edge wall : {Edge::Electric, Edge::Magnetic})
    EXPECT_EQ(reason(make().with_boundaries({wall, Edge::Zero, Edge::Zero, Edge::Zero}).error()),
              "cross-section | a wall on the west edge needs the cells beside it to have ε_xy = ε_yx = 0");
  // East and south walls are accepted because the anisotropic cell touches neither edge.
  const auto open = make().with_boundaries({Edge::Zero, Edge::Electric, Edge::Electric, Edge::Zero});
  ASSERT_TRUE(open);
  EXPECT_EQ(open->edge(Side::South), Edge::Electric);
}

TEST(CrossSection, PmlRefusalsInCheckOrder) {
  struct Case {
    PmlLayers layers;
    std::array<Edge, 4> edges;
    const char* expected;
  };
  // `walls` puts an electric wall on the east edge and a magnetic wall on the north edge.
  const std::array<Edge, 4> open{Edge::Zero, Edge::Zero, Edge::Zero, Edge::Zero};
  const std::array<Edge, 4> walls{Edge::Zero, Edge::Electric, Edge::Zero, Edge::Magnetic};
  // Finiteness and sign are checked before fit and walls, so an infinite layer on a walled window
  // reports the number. Layers summing to exactly the window width, 0.75, or height, 0.5, are
  // already refused.
  const Case cases[] = {
      {{-0.1, 0, 0, 0, 1}, open, "PML | thicknesses and strength must be finite and not negative"},
      {{0, 0, 0, 0, kNan}, open, "PML | thicknesses and strength must be finite and not negative"},
      {{0, 0, kInf, 0, 1}, walls, "PML | thicknesses and strength must be finite and not negative"},
      {{0.375, 0.375, 0, 0, 1}, open, "PML | the layers are thicker than the window"},
      {{0.125, 0.125, 0.25, 0.25, 1}, open, "PML | the layers are thicker than the window"},
      {{0.1, 0.1, 0.1, 0, 1}, walls, "PML | the east edge has a mirror wall; a PML needs it open"},
      {{0.1, 0, 0.1, 0.1, 1}, walls, "PML | the north edge has a mirror wall; a PML needs it open"},
  };
  for (const auto& c : cases) {
    // A window 0.75 um wide and 0.5 um tall.
    auto cs = uniform(7, 5).with_boundaries(c.edges).value();
    const auto refused = std::move(cs).with_pml(c.layers);
    ASSERT_FALSE(refused) << c.expected;
    EXPECT_EQ(reason(refused.error()), c.expected);
  }
  // A −0.0 east layer counts as zero thickness, not as negative. A zero-thickness layer on a wall
  // edge is allowed.
  const auto accepted = uniform(7, 5).with_boundaries(walls).value().with_pml({0.1, -0.0, 0.1, 0.0, 2.0});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->pml().strength, 2.0);
}

TEST(CrossSection, StretchedCoordinatesGrowAsTheCubeOfTheDepth) {
  // Nodes 0, 0.125, ..., 1.25; layers 0.25 west and 0.375 east.
  const double sigma = 3.0, t = 0.25;
  // The west layer covers x = 0 to 0.25, and the east layer covers 0.875 to 1.25.
  const auto cs = uniform(11, 5).with_pml({t, 0.375, 0.0, 0.0, sigma}).value();
  const auto x = cs.stretched(Axis::X);
  ASSERT_EQ(x.size(), 11u);
  // The imaginary part is ∓σ·depth³/(3t²): negative on the west and positive on the east. At the
  // outer node, depth = t, so this reduces to σ·t/3.
  EXPECT_DOUBLE_EQ(x[0].imag(), -sigma * t / 3.0);
  // At x[1], depth 0.125 gives −3·0.001953125/(3·0.0625) = −0.03125.
  EXPECT_DOUBLE_EQ(x[1].imag(), -sigma * std::pow(0.125, 3) / (3 * t * t));
  // Nodes 2 to 7 lie at or inside the inner layer boundaries, so they have zero depth.
  for (std::size_t i = 2; i <= 7; ++i) EXPECT_EQ(x[i].imag(), 0.0) << i;
  EXPECT_DOUBLE_EQ(x[10].imag(), sigma * 0.375 / 3.0);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(x[i].real(), cs.x()[i]);
  // No south or north layers, so y stays real.
  for (const Complex y : cs.stretched(Axis::Y)) EXPECT_EQ(y.imag(), 0.0);
  // Strength 0 leaves every coordinate real.
  for (const Complex z : uniform(11, 5).with_pml({0.25, 0.25, 0.125, 0.125, 0.0}).value().stretched(Axis::X))
    EXPECT_EQ(z.imag(), 0.0);
}

TEST(CrossSection, CellIndicesClamp) {
  std::vector<Permittivity> cells;
  for (int i = 0; i < 6; ++i) cells.push_back(Permittivity::isotropic(1.0 + i));
  // Cell (ix, iy) holds xx = 1 + 2·ix + iy.
  const auto cs = CrossSection::make(range(4), range(3), cells).value();  // 3 x 2 cells
  // Out-of-range indices clamp to ix in 0 to 2 and iy in 0 to 1. (−5, −1) becomes (0, 0), (9, 0)
  // becomes (2, 0), and (2, 7) becomes (2, 1).
  EXPECT_EQ(cs.cell(-5, -1).xx, 1.0);
  EXPECT_EQ(cs.cell(1, 1).xx, 4.0);
  EXPECT_EQ(cs.cell(9, 0).xx, 5.0);
  EXPECT_EQ(cs.cell(2, 7).xx, 6.0);
}

TEST(Numbering, WallsRemoveComponentsOnTheirEdges) {
  // Each node carries Hx and Hy, giving 2·5·4 = 40 unknowns.
  EXPECT_EQ(uniform(5, 4).unknowns(), 2u * 5 * 4);
  const auto west = uniform(5, 4).with_boundaries({Edge::Electric, Edge::Zero, Edge::Zero, Edge::Zero}).value();
  // An electric west wall removes one component at each of the 4 west nodes.
  EXPECT_EQ(west.unknowns(), 2u * 5 * 4 - 4);
  const auto list = unknowns(west);
  ASSERT_EQ(list.size(), west.unknowns());
  // Hx of column 0 is gone: the list starts at node ny.
  EXPECT_EQ(list.front(), Unknown(Component::Hx, 4));
  // All Hx entries come before any Hy. The 16 Hx entries for nodes 4 to 19 fill indices 0 to 15.
  EXPECT_EQ(list[16], Unknown(Component::Hy, 0));

  // Every wall kind on every edge against the table of removed components;
  // corners go when either edge removes them.
  const auto boxed = uniform(5, 4).with_boundaries({Edge::Magnetic, Edge::Electric, Edge::Electric, Edge::Magnetic});
  const Numbering numbering(boxed.value());
  for (std::size_t ix = 0; ix < 5; ++ix)
    for (std::size_t iy = 0; iy < 4; ++iy) {
      const bool hx = ix != 4 && iy != 3;  // electric east, magnetic north
      const bool hy = ix != 0 && iy != 0;  // magnetic west, electric south
      EXPECT_EQ(numbering.index(Component::Hx, ix * 4 + iy).has_value(), hx) << ix << "," << iy;
      EXPECT_EQ(numbering.index(Component::Hy, ix * 4 + iy).has_value(), hy) << ix << "," << iy;
    }
  // `list` and `index` must be inverse maps.
  for (std::size_t i = 0; i < numbering.list().size(); ++i) {
    const auto [c, node] = numbering.list()[i];
    EXPECT_EQ(numbering.index(c, node), i);
  }
  // Each component loses one column and one row, keeping 4·3 nodes, which gives 24 in total.
  EXPECT_EQ(numbering.list().size(), 2u * 4 * 3);
}

}  // namespace
}  // namespace quarnelite::mode::vector
