/*
 * Checks the sparse operator that assemble builds from a CrossSection. The helpers add its
 * triplets up by (row, column) and cut out single rows, which are then checked against
 * hand-computed stencils: the five-point Laplacian, rows folded at electric and magnetic walls,
 * corner couplings in a uniaxial medium, a zero-strength PML, and an exact diagonal mirror
 * symmetry. Numbering maps a (component, node) pair to a row, and a node's index is ix * ny + iy.
 * check_finite must refuse operators with infinite entries.
 */
#include "mode/vector/operator.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quarnelite::mode::vector {
namespace {

using Entries = std::map<std::pair<std::size_t, std::size_t>, Complex>;

// Triplets that share a position are added together, so each map value is the matrix entry itself,
// whatever way assemble split its contributions.
Entries summed(const std::vector<eigen::Triplet>& triplets) {
  Entries out;
  for (const auto& t : triplets) out[{t.row, t.column}] += t.value;
  return out;
}

// Row r of the matrix as (column -> value).
std::map<std::size_t, Complex> row(const Entries& entries, std::size_t r) {
  std::map<std::size_t, Complex> out;
  // Scans every entry, so each call costs the whole matrix size.
  for (const auto& [position, value] : entries)
    if (position.first == r) out[position.second] = value;
  return out;
}

// Equally spaced coordinates from 0, so nodes(6, 0.1) gives 0, 0.1, ..., 0.5.
std::vector<double> nodes(std::size_t n, double h) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = h * static_cast<double>(i);
  return v;
}

// nx by ny nodes bound (nx - 1)(ny - 1) cells, so 6 x 5 nodes give 20 cells, all set to p; value()
// requires make to accept the grid.
CrossSection homogeneous(std::size_t nx, std::size_t ny, double h, Permittivity p) {
  return CrossSection::make(nodes(nx, h), nodes(ny, h), std::vector((nx - 1) * (ny - 1), p)).value();
}

// Spacing, squared wavenumber and relative permittivity, shared by the tests below.
constexpr double kH = 0.1, kK2 = 20.0, kEps = 2.25;

// With h = 0.1 the neighbour weight a is 100, and the diagonal is -400 + 20 * 2.25 = -355.
TEST(Operator, HomogeneousInteriorRowIsTheFivePointLaplacian) {
  const auto cs = homogeneous(6, 5, kH, Permittivity::isotropic(kEps));
  const Numbering numbering(cs);
  const auto entries = summed(assemble(cs, kK2));
  const double a = 1.0 / (kH * kH);
  for (const Component c : {Component::Hx, Component::Hy}) {
    // Node 2 * 5 + 2 is (ix, iy) = (2, 2), interior on a grid with 5 nodes along y.
    const auto r = *numbering.index(c, 2 * 5 + 2);
    const auto got = row(entries, r);
    // Five entries: the node and its four neighbours. A homogeneous isotropic medium adds no Hx-Hy
    // coupling.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(std::abs(got.at(r) - Complex(-4 * a + kK2 * kEps)), 0.0, 1e-10);
    // The four neighbours are (2, 3), (2, 1), (3, 2) and (1, 2): two steps along y, then two along
    // x.
    for (const std::size_t node : {2 * 5 + 3, 2 * 5 + 1, 3 * 5 + 2, 1 * 5 + 2})
      EXPECT_NEAR(std::abs(got.at(*numbering.index(c, node)) - a), 0.0, 1e-10);
  }
  // A corner with open edges sees only the neighbours inside the grid.
  const auto corner = row(entries, *numbering.index(Component::Hx, 0));
  // The three entries are the diagonal and the two neighbours inside the grid.
  EXPECT_EQ(corner.size(), 3u);
}

// The boundary list is ordered west, east, south, north, as the nodes tested here show: the first
// entry acts on ix = 0 and the fourth on iy = 4.
TEST(Operator, ElectricWallMirrorsTheMissingNeighbour) {
  const auto cs =
      homogeneous(6, 5, kH, Permittivity::isotropic(kEps)).with_boundaries({Edge::Electric, Edge::Zero, Edge::Zero, Edge::Zero}).value();
  const Numbering numbering(cs);
  const auto entries = summed(assemble(cs, kK2));
  const double a = 1.0 / (kH * kH);
  // Hy on the wall: the west neighbour folds onto the east one with sign +1.
  const auto r = *numbering.index(Component::Hy, 0 * 5 + 2);
  const auto hy = row(entries, r);
  // Four entries: centre, north, south, and east carrying the folded west term.
  ASSERT_EQ(hy.size(), 4u);
  // The east weight doubles from a to 2a = 200.
  EXPECT_NEAR(std::abs(hy.at(*numbering.index(Component::Hy, 1 * 5 + 2)) - 2 * a), 0.0, 1e-10);
  // Hx next to the wall: its west neighbour is no unknown, so the row holds
  // C, N, S and E only.
  EXPECT_EQ(row(entries, *numbering.index(Component::Hx, 1 * 5 + 2)).size(), 4u);
  // A magnetic wall mirrors Hy with sign -1 instead.
  const auto magnetic =
      homogeneous(6, 5, kH, Permittivity::isotropic(kEps)).with_boundaries({Edge::Zero, Edge::Zero, Edge::Zero, Edge::Magnetic}).value();
  const Numbering m(magnetic);
  const auto hy_north = row(summed(assemble(magnetic, kK2)), *m.index(Component::Hy, 2 * 5 + 4));
  EXPECT_NEAR(std::abs(hy_north.at(*m.index(Component::Hy, 2 * 5 + 3)) - 2 * a), 0.0, 1e-10);
  // At a magnetic wall Hx has no unknown, just as Hy has none at an electric one.
  EXPECT_EQ(m.index(Component::Hx, 2 * 5 + 4), std::nullopt);
}

// The tensor has equal first and fourth entries yy, zero middle entries and zz last.
TEST(Operator, UniaxialMediumCouplesThroughTheCorners) {
  const double yy = 4.0, zz = 2.0;
  const auto cs = homogeneous(6, 5, kH, Permittivity{yy, 0.0, 0.0, yy, zz});
  const Numbering numbering(cs);
  const auto hx = row(summed(assemble(cs, kK2)), *numbering.index(Component::Hx, 2 * 5 + 2));
  // Works out to (1 - 4/2) / 0.2^2 = -25: a mixed-derivative stencil over twice the spacing.
  const double corner = (1.0 - yy / zz) / ((2 * kH) * (2 * kH));
  struct Corner {
    std::size_t ix, iy;
    double sign;
  };
  // Hx at (2, 2) couples to Hy at the four diagonal neighbours. NE and SW carry +corner, SE and NW
  // carry -corner.
  for (const Corner c : {Corner{3, 3, 1.0}, Corner{3, 1, -1.0}, Corner{1, 1, 1.0}, Corner{1, 3, -1.0}})
    EXPECT_NEAR(std::abs(hx.at(*numbering.index(Component::Hy, c.ix * 5 + c.iy)) - c.sign * corner), 0.0, 1e-9);
}

// The last PML entry is the strength. With it at 0, even the raw triplets, unsummed and in the
// same order, must match bit for bit.
TEST(Operator, StrengthZeroPmlChangesNothing) {
  const auto plain = homogeneous(7, 6, kH, Permittivity::isotropic(kEps));
  const auto layered = homogeneous(7, 6, kH, Permittivity::isotropic(kEps)).with_pml({0.2, 0.2, 0.1, 0.1, 0.0}).value();
  const auto a = assemble(plain, kK2), b = assemble(layered, kK2);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].row, b[i].row);
    EXPECT_EQ(a[i].column, b[i].column);
    EXPECT_EQ(a[i].value, b[i].value);
  }
}

// Anisotropic cells, graded spacings, a PML and walls: the Hy rows equal the
// Hx rows of the cross-section mirrored about the diagonal with transposed
// tensors, bit for bit.
TEST(Operator, HyRowIsTheHxRowOfTheMirroredSection) {
  // Uneven spacings, so a row that only matched by symmetric spacing would fail.
  const std::vector<double> x{0.0, 0.1, 0.25, 0.3, 0.5, 0.62, 0.8};
  const std::vector<double> y{-0.2, 0.0, 0.15, 0.2, 0.4};
  const std::size_t nx = x.size(), ny = y.size();
  // The mirror swaps x and y, so cell (ix, iy), stored at ix * (ny - 1) + iy, moves to iy * (nx -
  // 1) + ix.
  std::vector<Permittivity> cells, mirrored((nx - 1) * (ny - 1));
  for (std::size_t ix = 0; ix + 1 < nx; ++ix)
    for (std::size_t iy = 0; iy + 1 < ny; ++iy) {
      // f changes with both ix and iy, so no two cells accidentally agree under the swap.
      const double f = 1.0 + 0.37 * static_cast<double>(ix) + 0.11 * static_cast<double>(iy * iy);
      const bool edge = ix == 0 || iy == 0;  // walls on west and south need diagonal cells
      cells.push_back({Complex(f, 0.01), edge ? 0.0 : Complex(0.2, 0.03), edge ? 0.0 : Complex(-0.1, 0.02),
                       Complex(1.3 * f, 0.0), Complex(0.9 * f, -0.05)});
      mirrored[iy * (nx - 1) + ix] = transposed(cells.back());
    }
  const auto cs = CrossSection::make(x, y, cells)
                      .value()
                      .with_boundaries({Edge::Electric, Edge::Zero, Edge::Magnetic, Edge::Zero})
                      .value()
                      .with_pml({0.0, 0.2, 0.0, 0.15, 2.5})
                      .value();
  // Edges map west to south and east to north, and the PML widths are swapped the same way.
  const auto mirror = CrossSection::make(y, x, mirrored)
                          .value()
                          .with_boundaries({Edge::Magnetic, Edge::Zero, Edge::Electric, Edge::Zero})
                          .value()
                          .with_pml({0.0, 0.15, 0.0, 0.2, 2.5})
                          .value();
  const Numbering a(cs), b(mirror);
  const auto ea = summed(assemble(cs, kK2)), eb = summed(assemble(mirror, kK2));
  const auto swap = [](Component c) { return c == Component::Hx ? Component::Hy : Component::Hx; };
  std::size_t compared = 0;
  for (std::size_t ix = 0; ix < nx; ++ix)
    for (std::size_t iy = 0; iy < ny; ++iy)
      for (const Component c : {Component::Hx, Component::Hy}) {
        const auto ra = a.index(c, ix * ny + iy);
        const auto rb = b.index(swap(c), iy * nx + ix);
        // Both numberings must drop the same wall nodes, or the rows cannot be paired.
        ASSERT_EQ(ra.has_value(), rb.has_value());
        if (!ra) continue;
        const auto got = row(ea, *ra), want = row(eb, *rb);
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [column, value] : got) {
          // Turns a column back into its (component, node) pair, so that it can be mirrored into
          // the other numbering.
          const auto [cc, node] = a.list()[column];
          const std::size_t jx = node / ny, jy = node % ny;
          // Exact equality: the mirrored assembly must give identical bits, not just close values.
          EXPECT_EQ(value, want.at(*b.index(swap(cc), jy * nx + jx)));
          ++compared;
        }
      }
  // Makes sure the loops really compared entries and did not skip every row.
  EXPECT_GT(compared, 300u);
}

TEST(Operator, NonFiniteEntriesAreRefusedNamingTheNode) {
  // eps_zz = 0 in one cell: its four corner nodes get infinite weights.
  std::vector cells(4 * 3, Permittivity::isotropic(2.0));
  // With 3 cells along y, index 2 * 3 + 1 is cell (2, 1). Its lowest corner is node (2, 1), at x =
  // 0.2, y = 0.1, as the message reports.
  cells[2 * 3 + 1].zz = 0.0;
  const auto cs = CrossSection::make(nodes(5, kH), nodes(4, kH), cells).value();
  const auto list = unknowns(cs);
  const auto status = check_finite(cs, list, assemble(cs, kK2));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "invalid cross-section: the operator is not finite at node (2, 1) (x = 0.2 um, y = 0.1 um): a cell "
            "beside it has ε_zz = 0, or ε_yy (ε_xx) of neighbouring cells cancel");
  // eps_yy of opposite signs in the two cells west of a node cancel in Aw.
  std::vector plasmonic(4 * 3, Permittivity::isotropic(2.0));
  plasmonic[0 * 3 + 0] = Permittivity::isotropic(-2.0);
  const auto metal = CrossSection::make(nodes(5, kH), nodes(4, kH), plasmonic).value();
  EXPECT_FALSE(check_finite(metal, unknowns(metal), assemble(metal, kK2)));
  // An empty triplet list has nothing non-finite, so it passes.
  EXPECT_TRUE(check_finite(cs, list, {}));
}

}  // namespace
}  // namespace quarnelite::mode::vector
