// Placement rules on the small grid of fixture.hpp.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "job/fdtd/placement.hpp"
#include "fixture.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;
using enum Axis;
// Quiet NaN, used to check that a position that is not a number is reported as outside the window.
const double nan = std::numeric_limits<double>::quiet_NaN();

using testing::fails_with;
using testing::plane;
using testing::task;

// Along x the fixture has 100 nodes' worth of 0.25 um cells with 20 CPML cells at each end, so the
// first clear node is 20 + 6 = 26 and the last is 100 - 20 - 9 = 71; nodes 25 and 72 fail with one
// shared message.
TEST(FdtdPlacement, ClearPlaneKeepsSixCellsBeforeAndNineAfter) {
  const Placement p = plane(true);
  // 26 * 0.25 = 6.5 um maps back to node 26, the index the plane gets along x.
  EXPECT_EQ(*p.clear_plane(X, "s", 26 * 0.25), 26u);
  EXPECT_EQ(*p.clear_plane(X, "s", 71 * 0.25), 71u);
  // Shared tail of the clearance message; the bracketed numbers are the CPML cells at the low and
  // the high end.
  const std::string tail = " um must be at least 6 cells clear of the CPML or the window's end before it (20 cells of CPML) "
                           "and 9 of those after it (20)";
  // fails_with turns a failed result into its message, which starts with the fixture's task
  // prefix.
  EXPECT_EQ(fails_with(p.clear_plane(X, "s", 25 * 0.25)), task + "s: its plane at x = 6.25" + tail);
  EXPECT_EQ(fails_with(p.clear_plane(X, "s", 72 * 0.25)), task + "s: its plane at x = 18" + tail);
  // Between walls: nodes 6 and n - 9 pass, 5 and n - 8 do not.
  EXPECT_EQ(*p.clear_plane(Y, "s", -5 + 6 * 0.25), 6u);
  // Along y the window has 40 cells between walls and no CPML, so the last clear node is 40 - 9 =
  // 31.
  EXPECT_EQ(*p.clear_plane(Y, "s", -5 + 31 * 0.25), 31u);
  EXPECT_EQ(fails_with(p.clear_plane(Y, "s", -5 + 5 * 0.25)),
            task + "s: its plane at y = -3.75 um must be at least 6 cells clear of the CPML or the window's end before it "
                   "(0 cells of CPML) and 9 of those after it (0)");
  // Node 32 is one past the last clear node; only the failure is checked here, not its text.
  EXPECT_FALSE(p.clear_plane(Y, "s", -5 + 32 * 0.25));
  // Less than half a step outside snaps onto the end node and fails only the
  // clearance; more than half a step is outside the window.
  EXPECT_EQ(fails_with(p.clear_plane(X, "s", -0.1)),
            task + "s: its plane at x = -0.1" + tail);
  // -0.2 um is 0.8 of a step below x = 0, more than half a step, so it is outside; -0.1 um is 0.4
  // of a step and snaps onto node 0.
  EXPECT_EQ(fails_with(p.clear_plane(X, "s", -0.2)), task + "s: x = -0.2 um is outside the window");
  // NaN is refused through the same outside-the-window message and printed as NaN.
  EXPECT_EQ(fails_with(p.clear_plane(X, "s", nan)), task + "s: x = NaN um is outside the window");
  // A periodic normal is refused before its position is looked at.
  Placement periodic = plane(false);
  // Makes y periodic; 1e300 would lie outside any window, so the message shows the boundary is
  // checked first.
  periodic.boundaries[1] = Boundary{Boundary::Bloch{0.5}};
  EXPECT_EQ(fails_with(periodic.clear_plane(Y, "source 1 (mode)", 1e300)),
            task + "source 1 (mode): a plane normal to y needs ends along it, not periodic ones");
}

// half_plane turns a position into a cell index by rounding position / step - 0.5 half away from
// zero, and refuses cells inside either CPML or past the window.
TEST(FdtdPlacement, HalfPlaneIsTheNearestCellOutsideTheCpmls) {
  const Placement p = plane(true);
  // Cell 20 has its centre at 5.125; 5.0 and 5.25 are its ends.
  EXPECT_EQ(*p.half_plane(X, "m", 5.125), 20u);
  EXPECT_EQ(*p.half_plane(X, "m", 5.25), 21u);  // round(20.5) = 21, halves away from zero
  EXPECT_EQ(*p.half_plane(X, "m", 5.0), 20u);  // round(19.5) = 20
  // 4.99 / 0.25 - 0.5 = 19.46 rounds to 19, a cell of the low CPML.
  EXPECT_EQ(fails_with(p.half_plane(X, "m", 4.99)),
            task + "m: x = 4.99 um is outside the window or inside its CPMLs (20 and 20 cells)");
  // Cell 79 is the last one before the high CPML, which begins at 100 - 20 = 80.
  EXPECT_EQ(*p.half_plane(X, "m", 79 * 0.25 + 0.125), 79u);
  EXPECT_FALSE(p.half_plane(X, "m", 80 * 0.25 + 0.125));
  // Between walls the last cell is refused, the last but one is not.
  EXPECT_EQ(*p.half_plane(Y, "m", -5 + 38.5 * 0.25), 38u);
  // Cell 39 is the last of 40 and is refused even though no CPML lies there, as the message's 0
  // and 0 show.
  EXPECT_EQ(fails_with(p.half_plane(Y, "m", -5 + 39.5 * 0.25)),
            task + "m: y = 4.875 um is outside the window or inside its CPMLs (0 and 0 cells)");
  // The low end: round(-0.5) = -1, outside.
  EXPECT_FALSE(p.half_plane(Y, "m", -5));
  // (-4.99 + 5) / 0.25 - 0.5 = -0.46 rounds to 0, the first cell.
  EXPECT_EQ(*p.half_plane(Y, "m", -4.99), 0u);
}

// cells maps an optional window along one axis onto a half-open range of nodes; without a window
// it is the whole axis.
TEST(FdtdPlacement, TransverseWindows) {
  const Placement p = plane(true);
  EXPECT_EQ(*p.cells(Y, std::nullopt, "s"), (Range{0, 40}));
  // (-1 + 5) / 0.25 = 16 and (-0.25 + 5) / 0.25 = 19.
  EXPECT_EQ(*p.cells(Y, Window{-1, -0.25}, "s"), (Range{16, 19}));
  // -1 to -0.5 um gives nodes 16 to 18, two cells, one short of the three required.
  EXPECT_EQ(fails_with(p.cells(Y, Window{-1, -0.5}, "s")), task + "s: its y_um, -1 to -0.5, covers fewer than 3 cells");
  // Less than half a step past the window's end still rounds onto its edge.
  EXPECT_EQ(*p.cells(Y, Window{-5.1, 0}, "s"), (Range{0, 20}));
  EXPECT_EQ(fails_with(p.cells(Y, Window{-5.2, 0}, "s")), task + "s: its y_um, -5.2 to 0, must lie inside the window");
  // A reversed window is refused before any cells are worked out, naming the item possessively.
  EXPECT_EQ(fails_with(p.cells(Y, Window{1, 0}, "source 1 (mode)")),
            task + "source 1 (mode)'s y_um must go from a smaller to a larger number, got [1, 0]");

  // An item with an x_um window cannot have its plane normal to x.
  ItemSpec item{.type = "mode"};
  item.x_um = Window{0, 1};
  EXPECT_EQ(fails_with(p.window(item, X, "s")),
            task + "s: its plane is normal to x: give at_um, and windows along the other axes");
  // Normal y: z first, then x.
  const auto w = p.window(item, Y, "s");
  ASSERT_TRUE(w);
  // No z_um, so z takes all 8 of its cells.
  EXPECT_EQ((*w)[0], (Range{0, 8}));
  // x_um 0 to 1 um at 0.25 um is 4 cells.
  EXPECT_EQ((*w)[1], (Range{0, 4}));
  // A 2-D job: z is its one cell, and a z_um is refused.
  const Placement flat = plane(false);
  ItemSpec bare{.type = "mode"};
  EXPECT_EQ(*flat.window(bare, X, "s"), (std::array<Range, 2>{Range{0, 40}, Range{0, 1}}));
  bare.z_um = Window{0, 1};
  EXPECT_EQ(fails_with(flat.window(bare, X, "s")), task + "s: z_um is for a 3D job");
}

// position reads position_um into a Point, and cell_of maps a Point to the Cell that holds it.
TEST(FdtdPlacement, PositionsAndCells) {
  const Placement p = plane(true);
  const auto corner = p.position(std::vector<double>{25, 5, 0.5}, "s");
  ASSERT_TRUE(corner);
  // 25 um along x and 5 um along y lie at or past the far ends, and cell_of clamps them to the
  // last cells of 100, 40 and 8.
  EXPECT_EQ(p.cell_of(*corner), (Cell{99, 39, 7}));  // clamped into the grid
  // 0.3 / 0.25 = 1.2 floors to cell 1; the y and z values land in cell 0.
  EXPECT_EQ(p.cell_of(Point{0.3, -5, -0.4}), (Cell{1, 0, 0}));
  EXPECT_EQ(fails_with(p.position(std::nullopt, "s")), task + "s: needs position_um");
  EXPECT_EQ(fails_with(p.position(std::vector<double>{1, 2}, "s")), task + "s: position_um must be [x, y], z");
  // Coordinates are checked in order, so y = 5.25 um, one step past the window's y end of 5 um, is
  // reported before the NaN z.
  EXPECT_EQ(fails_with(p.position(std::vector<double>{1, 5.25, nan}, "s")), task + "s: its y = 5.25 um is outside the window");
  EXPECT_EQ(fails_with(p.position(std::vector<double>{1, 0, nan}, "s")), task + "s: its z = NaN um is outside the window");

  const Placement flat = plane(false);
  // In 2-D only [x, y] is read, and z is set to the middle of the single z cell.
  EXPECT_EQ(*flat.position(std::vector<double>{1, 2}, "s"), (Point{1, 2, 0.125}));  // z0 + dz/2
  EXPECT_EQ(fails_with(flat.position(std::vector<double>{1, 2, 0}, "s")), task + "s: position_um must be [x, y]");
}

// Parsing of normal, direction and polarization words, and the order of transverse axes.
TEST(FdtdPlacement, Words) {
  const Placement p = plane(true), flat = plane(false, false);
  ItemSpec item{.type = "flux"};
  // With the third argument false only x or y are accepted; true adds z, but only in a 3-D job, as
  // flat shows.
  EXPECT_EQ(fails_with(p.normal(item, "s", false)), task + "s: needs a normal, \"x\" or \"y\"");
  item.normal = "z";
  EXPECT_EQ(fails_with(p.normal(item, "s", false)), task + "s: unknown normal \"z\": x or y");
  EXPECT_EQ(*p.normal(item, "s", true), Z);
  EXPECT_EQ(fails_with(flat.normal(item, "s", true)), task + "s: unknown normal \"z\": x or y");
  item.normal = "X";
  // Words are matched case-sensitively.
  EXPECT_EQ(fails_with(p.normal(item, "s", true)), task + "s: unknown normal \"X\": x or y or z");
  item.normal = "y";
  EXPECT_EQ(*flat.normal(item, "s", false), Y);

  // A missing direction means forward; only "+" and "-" are read.
  EXPECT_EQ(*direction_of(std::nullopt, "s"), fdfd::ports::Direction::Forward);
  EXPECT_EQ(*direction_of("+", "s"), fdfd::ports::Direction::Forward);
  EXPECT_EQ(*direction_of("-", "s"), fdfd::ports::Direction::Backward);
  EXPECT_EQ(fails_with(direction_of("+x", "s")), task + "s: unknown direction \"+x\": \"+\" (towards +normal) or \"-\"");

  ItemSpec mode{.type = "mode"};
  // true stands for TE and false for TM; a 3-D job defaults to TE, while this 2-D fixture takes
  // the task's TM.
  EXPECT_EQ(*p.polarization(mode, "s"), true);
  EXPECT_EQ(*flat.polarization(mode, "s"), false);  // the task's TM
  mode.polarization = "tm";
  EXPECT_EQ(*p.polarization(mode, "s"), false);
  // A 2-D job refuses any polarization word.
  EXPECT_EQ(fails_with(flat.polarization(mode, "s")), task + "s: a 2D job's polarization is the task's; leave it out here");
  mode.polarization = "TE";
  EXPECT_EQ(fails_with(p.polarization(mode, "s")), task + "s: unknown polarization \"TE\": te or tm");

  // transverse gives the other two axes in cyclic order after the normal.
  EXPECT_EQ(transverse(X), (std::array<Axis, 2>{Y, Z}));
  EXPECT_EQ(transverse(Y), (std::array<Axis, 2>{Z, X}));
  EXPECT_EQ(transverse(Z), (std::array<Axis, 2>{X, Y}));
}

}  // namespace
}  // namespace quarnelite::job::fdtd
