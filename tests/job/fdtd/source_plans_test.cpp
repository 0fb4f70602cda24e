// Mode source, plane-wave and beam plans on the grid of fixture.hpp.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fixture.hpp"
#include "job/fdtd/sources.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::sources::BeamPolarization;
using enum Axis;
using testing::fails_with;
using testing::plane;
using testing::task;
// Checks that angle_deg refuses NaN and prints it as "NaN".
const double nan = std::numeric_limits<double>::quiet_NaN();
const quarnelite::fdtd::Waveform pulse{quarnelite::fdtd::Waveform::DifferentiatedGaussian{1, 6}};

TEST(FdtdSourcePlans, ModeSource) {
  // 26 × 0.25 puts the plane exactly on node 26, which makes the fixture's cells 0.25 um with x
  // starting at 0; direction "-" becomes Backward.
  ItemSpec item{.type = "mode", .normal = "x", .at_um = 26 * 0.25, .direction = "-"};
  // -1 and 1 um become cells 16 and 24. The second range, 0 to 1, is the single z cell of a 2-D
  // plane.
  item.y_um = Window{-1, 1};
  // plane(false, false) is a 2-D plane whose task is TM, as the check on te shows.
  const auto flat = plan_mode_source(plane(false, false), item, "source 1 (mode)");
  ASSERT_TRUE(flat) << flat.error().message();
  EXPECT_EQ(flat->normal, X);
  EXPECT_EQ(flat->node, 26u);
  EXPECT_EQ(flat->window, (std::array<Range, 2>{Range{16, 24}, Range{0, 1}}));
  EXPECT_EQ(flat->direction, fdfd::ports::Direction::Backward);
  EXPECT_FALSE(flat->te);  // the task's TM

  // Normal y in 3-D: windows (z, x), the TM-like mode asked for.
  ItemSpec across{.type = "mode", .normal = "y", .at_um = -2.0, .polarization = "tm"};
  across.x_um = Window{10, 12};
  // y = -2 um lands on node 12. The x window 10 to 12 um becomes cells 40 to 48. With z_um left
  // out the z range is the whole 0 to 8, and with no direction the mode goes Forward.
  const auto deep = plan_mode_source(plane(true), across, "s");
  ASSERT_TRUE(deep) << deep.error().message();
  EXPECT_EQ(deep->node, 12u);
  EXPECT_EQ(deep->window, (std::array<Range, 2>{Range{0, 8}, Range{40, 48}}));
  EXPECT_EQ(deep->direction, fdfd::ports::Direction::Forward);
  EXPECT_FALSE(deep->te);

  // Each written item is paired with the message that follows "s: "; fails_with gives the error
  // text, which starts with the task prefix.
  const std::pair<ItemSpec, std::string> refused[] = {
      {{.type = "mode", .name = "m"},
       "s: a mode doesn't take name (it takes normal, at_um, direction, x_um, y_um, z_um, polarization)"},
      {{.type = "mode", .normal = "z", .at_um = 0.0}, "s: unknown normal \"z\": x or y"},
      {{.type = "mode", .normal = "x"}, "s: needs at_um, its plane"},
      {{.type = "mode", .normal = "x", .at_um = 10.0, .direction = "+x"},
       "s: unknown direction \"+x\": \"+\" (towards +normal) or \"-\""},
      {{.type = "mode", .normal = "x", .at_um = 10.0, .polarization = "TE"}, "s: unknown polarization \"TE\": te or tm"},
  };
  // Every refused item is planned on a 3-D plane, so only the item itself causes the failure.
  for (const auto& [written, message] : refused) EXPECT_EQ(fails_with(plan_mode_source(plane(true), written, "s")), task + message);
}

TEST(FdtdSourcePlans, PlaneWaveBox) {
  // Along x the box starts exactly two cells beyond the CPML of 20.
  ItemSpec item{.type = "plane_wave", .direction = "+y"};
  // Cells 22 to 23: the CPML ends at cell 20, so 22 is the first start two cells clear of it.
  item.x_um = Window{22 * 0.25, 23 * 0.25};
  item.y_um = Window{-4.5, 4.5};
  const auto te = plan_plane_wave(plane(false), item, "s", pulse);
  ASSERT_TRUE(te) << te.error().message();
  // The y ends -4.5 and 4.5 um become cells 2 and 38, two cells in from the CPML-free window ends
  // 0 and 40.
  EXPECT_EQ(te->low, (std::array<std::size_t, 3>{22, 2, 0}));
  EXPECT_EQ(te->high, (std::array<std::size_t, 3>{23, 38, 1}));  // one cell thick along x
  EXPECT_EQ(te->direction, (std::array<std::int64_t, 3>{0, 1, 0}));
  EXPECT_EQ(te->polarization, (std::array<double, 3>{1, 0, 0}));  // TE along y: E along x
  EXPECT_EQ(te->eps, 1.0);
  // A TE wave along y has E along x; a TM wave has E along z.
  item.direction = "-y";
  // Reversing the direction keeps E along x for TE, while the TM plane puts E along z.
  EXPECT_EQ(plan_plane_wave(plane(false), item, "s", pulse)->polarization, (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(plan_plane_wave(plane(false, false), item, "s", pulse)->polarization, (std::array<double, 3>{0, 0, 1}));
  item.direction = "+x";
  // A TE wave along x has E along y.
  EXPECT_EQ(plan_plane_wave(plane(false), item, "s", pulse)->polarization, (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ(plan_plane_wave(plane(false), item, "s", pulse)->direction, (std::array<std::int64_t, 3>{1, 0, 0}));

  // 3-D: +z with E along x.
  ItemSpec up = item;
  up.direction = "+z";
  // -0.25 to 0.25 um becomes z cells 2 to 6.
  up.z_um = Window{-0.25, 0.25};
  up.polarization = "x";
  const auto three = plan_plane_wave(plane(true), up, "s", pulse);
  ASSERT_TRUE(three) << three.error().message();
  EXPECT_EQ(three->low[2], 2u);
  EXPECT_EQ(three->high[2], 6u);
  EXPECT_EQ(three->direction, (std::array<std::int64_t, 3>{0, 0, 1}));
  EXPECT_EQ(three->polarization, (std::array<double, 3>{1, 0, 0}));

  // Copies the current item, by now 2-D with direction "+x", and applies one change, so each
  // refused case differs from a valid item in one field.
  const auto with = [&](auto change) {
    ItemSpec copy = item;
    change(copy);
    return copy;
  };
  // The bool chooses a 3-D plane; "+" and "x+" are refused there with all six directions listed.
  const std::tuple<bool, ItemSpec, std::string> refused[] = {
      {false, with([](ItemSpec& i) { i.direction.reset(); }), "s: needs a direction, e.g. \"+x\""},
      {false, with([](ItemSpec& i) { i.direction = "+z"; }), "s: unknown direction \"+z\": +x, -x, +y or -y"},
      {true, with([](ItemSpec& i) { i.direction = "+"; }), "s: unknown direction \"+\": +x, -x, +y or -y, +z or -z"},
      {true, with([](ItemSpec& i) { i.direction = "x+"; }), "s: unknown direction \"x+\": +x, -x, +y or -y, +z or -z"},
      {false, with([](ItemSpec& i) { i.z_um = Window{0, 1}; }), "s: z_um is for a 3D job"},
      {false, with([](ItemSpec& i) { i.y_um.reset(); }), "s: needs its box's y_um, the total field inside"},
      {true, with([](ItemSpec& i) { i.polarization = "y"; }), "s: needs its box's z_um, the total field inside"},
      {false, with([](ItemSpec& i) { i.x_um = Window{21 * 0.25, 23 * 0.25}; }),
       "s: its box's x_um, 5.25 to 5.75, must be clear of the CPMLs (20 and 20 cells) by two cells"},
      {false, with([](ItemSpec& i) { i.y_um = Window{-4.5, 4.75}; }),
       "s: its box's y_um, -4.5 to 4.75, must be clear of the CPMLs (0 and 0 cells) by two cells"},
      {false, with([](ItemSpec& i) { i.y_um = Window{-4.5, -4.49}; }),
       "s: its box's y_um, -4.5 to -4.49, must be clear of the CPMLs (0 and 0 cells) by two cells"},
      {false, with([](ItemSpec& i) { i.y_um = Window{1, -1}; }),
       "s's y_um must go from a smaller to a larger number, got [1, -1]"},
      {false, with([](ItemSpec& i) { i.x_um = Window{6, 40}; }), "s: x = 40 um is outside the window"},
      {false, with([](ItemSpec& i) { i.polarization = "y"; }), "s: a 2D job's polarization is the task's; leave it out here"},
      {false, with([](ItemSpec& i) { i.normal = "x"; }),
       "s: a plane_wave doesn't take normal (it takes x_um, y_um, z_um, direction, polarization)"},
  };
  // three_d picks the plane for each case.
  for (const auto& [three_d, written, message] : refused) {
    EXPECT_EQ(fails_with(plan_plane_wave(plane(three_d), written, "s", pulse)), task + message);
  }
  ItemSpec missing = up;
  missing.polarization.reset();
  EXPECT_EQ(fails_with(plan_plane_wave(plane(true), missing, "s", pulse)),
            task + "s: needs a polarization, E's direction: x, y or z");
  // E along z cannot be across a wave travelling along +z.
  missing.polarization = "z";
  EXPECT_EQ(fails_with(plan_plane_wave(plane(true), missing, "s", pulse)),
            task + "s: its polarization, E's direction, must be x, y or z across its direction, got \"z\"");
  // Polarization names are lowercase; "X" fails, though its message is not checked.
  missing.polarization = "X";
  EXPECT_FALSE(plan_plane_wave(plane(true), missing, "s", pulse));
}

// Across a periodic axis a plane wave fills the window: the box spans the
// whole axis, given end to end or left out (a box clear of the ends could
// never run: the engine needs it whole there).
TEST(FdtdSourcePlans, PlaneWaveAcrossAPeriodicAxis) {
  auto periodic = plane(false);
  // Bloch{0} on axis 1 makes y periodic.
  periodic.boundaries[1] = quarnelite::fdtd::Boundary{quarnelite::fdtd::Boundary::Bloch{0}};
  ItemSpec item{.type = "plane_wave", .direction = "+x"};
  item.x_um = Window{6, 8};
  const auto whole = plan_plane_wave(periodic, item, "s", pulse);
  ASSERT_TRUE(whole) << whole.error().message();
  // With y_um left out the box takes all of y, cells 0 to 40; x 6 to 8 um is cells 24 to 32.
  EXPECT_EQ(whole->low, (std::array<std::size_t, 3>{24, 0, 0}));
  EXPECT_EQ(whole->high, (std::array<std::size_t, 3>{32, 40, 1}));
  // -5 to 5 um is the whole y window, so it gives the same box.
  item.y_um = Window{-5, 5};
  EXPECT_EQ(plan_plane_wave(periodic, item, "s", pulse)->high, whole->high);
  item.y_um = Window{-4.5, 4.5};
  EXPECT_EQ(fails_with(plan_plane_wave(periodic, item, "s", pulse)),
            task + "s: along the periodic y its box spans the whole window: give y_um from end to end or leave it out");
  // Along the direction the axis keeps its rule (the engine refuses a
  // periodic one with its own reason).
  item.direction = "+y";
  // With the wave travelling along the periodic y, the y box is still required.
  item.y_um.reset();
  EXPECT_EQ(fails_with(plan_plane_wave(periodic, item, "s", pulse)),
            task + "s: needs its box's y_um, the total field inside");
}

TEST(FdtdSourcePlans, Beam) {
  // A normal of y at -2 um puts the beam's plane on node 12.
  ItemSpec item{.type = "beam", .normal = "y", .at_um = -2.0, .direction = "-"};
  // In 2-D, center_um holds only x. The z coordinate 0.125 is the middle of the single 0.25 um z
  // cell.
  item.center_um = std::vector<double>{12.5};
  item.waist_um = 2.0;
  const auto flat = plan_beam(plane(false), item, "s");
  ASSERT_TRUE(flat) << flat.error().message();
  EXPECT_EQ(flat->axis, Y);
  EXPECT_EQ(flat->plane, 12u);
  EXPECT_EQ(flat->direction, fdfd::ports::Direction::Backward);
  EXPECT_EQ(flat->centre, (std::array<double, 2>{0.125, 12.5}));  // (z, x): z the z extent's middle
  EXPECT_EQ(flat->waist, 2.0);
  // Defaults: no focus offset, no angle, and tilt along x, the other axis of the plane.
  EXPECT_EQ(flat->focus, 0.0);
  EXPECT_EQ(flat->tilt, X);
  EXPECT_EQ(flat->angle, 0.0);
  // The 2-D task's polarization sets the beam's: TE gives Parallel, TM gives Perpendicular.
  EXPECT_EQ(flat->polarization, BeamPolarization::Parallel);  // TE
  EXPECT_EQ(flat->eps, 1.0);
  EXPECT_EQ(plan_beam(plane(false, false), item, "s")->polarization, BeamPolarization::Perpendicular);

  // With normal x the centre is given as (y, z) and the tilt runs along y.
  ItemSpec deep{.type = "beam", .normal = "x", .at_um = 10.0, .focus_um = -3.0};
  deep.center_um = std::vector<double>{1.0, 0.25};
  deep.waist_um = 1.5;
  // 89.99 is just inside the open range (-90, 90); the plan stores it in radians, multiplied by
  // π/180.
  deep.angle_deg = 89.99;
  const auto three = plan_beam(plane(true), deep, "s");
  ASSERT_TRUE(three) << three.error().message();
  EXPECT_EQ(three->centre, (std::array<double, 2>{1.0, 0.25}));  // (y, z)
  EXPECT_EQ(three->tilt, Y);
  EXPECT_EQ(three->focus, -3.0);
  EXPECT_EQ(three->angle, 89.99 * 0.017453292519943295);
  // In 3-D, leaving polarization out gives Perpendicular (s); "p" gives Parallel.
  EXPECT_EQ(three->polarization, BeamPolarization::Perpendicular);
  deep.polarization = "p";
  EXPECT_EQ(plan_beam(plane(true), deep, "s")->polarization, BeamPolarization::Parallel);

  // Takes base by value, so each case changes its own copy of item or deep.
  const auto with = [](ItemSpec base, auto change) {
    change(base);
    return base;
  };
  const std::tuple<bool, ItemSpec, std::string> refused[] = {
      {true, with(deep, [](ItemSpec& i) { i.center_um = std::vector<double>{1.0}; }),
       "s: center_um must be where the beam crosses its plane: [y] and z"},
      {false, with(item, [](ItemSpec& i) { i.center_um.reset(); }),
       "s: center_um must be where the beam crosses its plane: [x]"},
      {true, with(deep, [](ItemSpec& i) { i.waist_um.reset(); }), "s: needs waist_um"},
      {true, with(deep, [](ItemSpec& i) { i.angle_deg = 90; }), "s: angle_deg must be between -90 and 90, got 90"},
      {true, with(deep, [](ItemSpec& i) { i.angle_deg = -90; }), "s: angle_deg must be between -90 and 90, got -90"},
      {true, with(deep, [](ItemSpec& i) { i.angle_deg = nan; }), "s: angle_deg must be between -90 and 90, got NaN"},
      {true, with(deep, [](ItemSpec& i) { i.polarization = "te"; }),
       "s: unknown polarization \"te\": s (E across the plane of incidence) or p"},
      {false, with(item, [](ItemSpec& i) { i.polarization = "s"; }),
       "s: a 2D job's polarization is the task's; leave it out here"},
      {true, with(deep, [](ItemSpec& i) { i.direction = "+x"; }),
       "s: unknown direction \"+x\": \"+\" (towards +normal) or \"-\""},
      {true, with(deep, [](ItemSpec& i) { i.at_um = 2.0; }),
       "s: its plane at x = 2 um must be at least 6 cells clear of the CPML or the window's end before it (20 cells of "
       "CPML) and 9 of those after it (20)"},
      {true, with(deep, [](ItemSpec& i) { i.x_um = Window{0, 1}; }),
       "s: a beam doesn't take x_um (it takes normal, at_um, direction, center_um, waist_um, focus_um, angle_deg, "
       "polarization)"},
  };
  // Each case is planned on the plane its flag names.
  for (const auto& [three_d, written, message] : refused) EXPECT_EQ(fails_with(plan_beam(plane(three_d), written, "s")), task + message);
}

}  // namespace
}  // namespace quarnelite::job::fdtd
