// Mode, field and resonance monitor plans and monitor names on the grid of
// fixture.hpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixture.hpp"
#include "job/fdtd/monitors.hpp"

namespace quarnelite::job::fdtd {
namespace {

using enum Axis;
using testing::fails_with;
using testing::plane;
using testing::task;

// A given name is used as it stands. Without one, the name is the type with underscores turned
// into spaces, followed by the index.
TEST(FdtdMonitorPlans, DefaultNames) {
  EXPECT_EQ(monitor_name(ItemSpec{.type = "mode"}, 1), "mode 1");
  EXPECT_EQ(monitor_name(ItemSpec{.type = "flux_box"}, 3), "flux box 3");
  EXPECT_EQ(monitor_name(ItemSpec{.type = "a_b_c"}, 12), "a b c 12");
  EXPECT_EQ(monitor_name(ItemSpec{.type = "flux", .name = "through_port"}, 2), "through_port");
  // An empty name is still a given name, so it is returned empty rather than replaced by the
  // default.
  EXPECT_EQ(monitor_name(ItemSpec{.type = "flux", .name = ""}, 2), "");
}

TEST(FdtdMonitorPlans, ModeMonitor) {
  ItemSpec item{.type = "mode", .name = "out", .normal = "x", .at_um = 17.75};
  item.y_um = Window{-1, 1};
  // The plane comes from the fixture's 2-D plane, so the node and window below are cells of the
  // fixture's grid.
  const auto flat = plan_mode_monitor(plane(false), item, "monitor 1 (mode)", "out");
  ASSERT_TRUE(flat) << flat.error().message();
  EXPECT_EQ(flat->name, "out");
  EXPECT_EQ(flat->normal, X);
  EXPECT_EQ(flat->node, 71u);
  // y from -1 to 1 becomes cells 16 to 24. On this 2-D plane the second range covers the single
  // cell from 0 to 1.
  EXPECT_EQ(flat->window, (std::array<Range, 2>{Range{16, 24}, Range{0, 1}}));
  EXPECT_TRUE(flat->te);

  // Each row holds the three_d flag, the item and the expected message. fails_with's result is
  // compared with the task prefix plus that message.
  const std::tuple<bool, ItemSpec, std::string> refused[] = {
      {true, {.type = "mode", .direction = "+"},
       "m: a mode doesn't take direction (it takes name, normal, at_um, x_um, y_um, z_um, polarization)"},
      {true, {.type = "mode", .normal = "z"}, "m: unknown normal \"z\": x or y"},
      {true, {.type = "mode", .normal = "y"}, "m: needs at_um, its plane"},
      {true, {.type = "mode", .normal = "x", .at_um = 18.0},
       "m: its plane at x = 18 um must be at least 6 cells clear of the CPML or the window's end before it (20 cells of "
       "CPML) and 9 of those after it (20)"},
      {false, {.type = "mode", .normal = "x", .at_um = 10.0, .polarization = "te"},
       "m: a 2D job's polarization is the task's; leave it out here"},
  };
  for (const auto& [three_d, written, message] : refused) {
    // All of these refusals are checked on the same labels, "m" and "n".
    EXPECT_EQ(fails_with(plan_mode_monitor(plane(three_d), written, "m", "n")), task + message);
  }
}

TEST(FdtdMonitorPlans, FieldMonitorWavelengthsStayInThePulsesBand) {
  // f0 = 0.5 and B = 0.25 c/um: the band runs from 0.25 to 0.75 c/um, 4 to 1.3333 um.
  const double spectrum[] = {2.0};
  // f0 = 0.5 and B = 0.25 c/um, with a spectrum of the single wavelength 2.0 um.
  const Band band{0.5, 0.25, spectrum};
  ItemSpec item{.type = "field", .name = "ignored"};
  // With no wavelengths given, the monitor takes the single wavelength 2.0.
  EXPECT_EQ(plan_field_monitor(item, "m", band, 2.0)->wavelengths_um, std::vector<double>{2.0});
  item.wavelengths_um = std::vector<double>{4.0, 1 / 0.75, 2.5};
  // Both band ends are accepted: 4.0 um and 1/0.75 um lie on the edge, not outside it.
  EXPECT_EQ(plan_field_monitor(item, "m", band, 2.0)->wavelengths_um, (std::vector<double>{4.0, 1 / 0.75, 2.5}));
  // The 20-wavelength limit counts duplicates, so twenty copies of 2.0 are allowed.
  item.wavelengths_um = std::vector<double>(20, 2.0);
  EXPECT_TRUE(plan_field_monitor(item, "m", band, 2.0));

  const std::string band_text = " um is outside the pulse's band, 1.3333 to 4.0000 um";
  // A wavelength one ulp above 4.0 is refused, as is 1.3, which lies below 1.3333. Zero, negative
  // and NaN wavelengths fail with the wavelength's own error, which has no task prefix.
  const std::pair<std::vector<double>, std::string> refused[] = {
      {{}, task + "m: wavelengths_um must hold 1 to 20 wavelengths"},
      {std::vector<double>(21, 2.0), task + "m: wavelengths_um must hold 1 to 20 wavelengths"},
      {{2.0, std::nextafter(4.0, 5.0)}, task + "m: 4.000000000000001" + band_text},
      {{1.3}, task + "m: 1.3" + band_text},
      {{0}, "invalid wavelength: must be positive and finite, got 0 um"},
      {{-1}, "invalid wavelength: must be positive and finite, got -1 um"},
      {{std::numeric_limits<double>::quiet_NaN()}, "invalid wavelength: must be positive and finite, got NaN um"},
  };
  for (const auto& [wavelengths, message] : refused) {
    item.wavelengths_um = wavelengths;
    EXPECT_EQ(fails_with(plan_field_monitor(item, "m", band, 2.0)), message);
  }
  // A spectrum reaching past f0 +- B widens the band.
  const double wide[] = {1.0, 8.0};
  item.wavelengths_um = std::vector<double>{1.0, 8.0};
  // The spectrum's 1.0 and 8.0 um widen the band enough to hold these wavelengths.
  EXPECT_TRUE(plan_field_monitor(item, "m", Band{0.5, 0.25, wide}, 2.0));
  // A field monitor refuses normal and lists the keys it does take.
  ItemSpec other{.type = "field", .normal = "x", .at_um = 1.0};
  EXPECT_EQ(fails_with(plan_field_monitor(other, "m", band, 2.0)),
            task + "m: a field doesn't take normal (it takes name, wavelengths_um)");
}

TEST(FdtdMonitorPlans, Resonance) {
  ItemSpec item{.type = "resonance"};
  item.position_um = std::vector<double>{12.6, 0.1};
  // On a 2-D TE plane the probed component is Hz.
  const auto te = plan_resonance(plane(false), item, "m", "r");
  ASSERT_TRUE(te) << te.error().message();
  EXPECT_EQ(te->name, "r");
  EXPECT_EQ(te->position_um, (std::vector<double>{12.6, 0.1}));
  EXPECT_EQ(te->cell, (Cell{50, 20, 0}));
  EXPECT_EQ(te->field, Field::H);
  EXPECT_EQ(te->component, Z);
  // On a 2-D TM plane it is Ez.
  const auto tm = plan_resonance(plane(false, false), item, "m", "r");
  EXPECT_EQ(tm->field, Field::E);
  EXPECT_EQ(tm->component, Z);
  item.position_um = std::vector<double>{12.6, 0.1, 0.3};
  // In 3-D the probe takes Ey, and the third coordinate, 0.3, picks z cell 6.
  const auto deep = plan_resonance(plane(true), item, "m", "r");
  ASSERT_TRUE(deep) << deep.error().message();
  EXPECT_EQ(deep->position_um, (std::vector<double>{12.6, 0.1, 0.3}));
  EXPECT_EQ(deep->cell, (Cell{50, 20, 6}));
  EXPECT_EQ(deep->field, Field::E);
  EXPECT_EQ(deep->component, Y);

  item.position_um = std::vector<double>{12.6, 0.1};
  // Hz is refused on a TM plane because only Ez, Hx and Hy belong to that polarization.
  item.component = "Hz";
  EXPECT_EQ(fails_with(plan_resonance(plane(false, false), item, "monitor 2 (resonance)", "r")),
            task + "monitor 2 (resonance): Hz isn't one of a 2D TM job's components (Ez, Hx, Hy)");
  // Component names are case-sensitive, so "hz" is unknown.
  item.component = "hz";
  EXPECT_EQ(fails_with(plan_resonance(plane(false), item, "m", "r")),
            task + "m: unknown component \"hz\": Ex, Ey, Ez, Hx, Hy or Hz");
  // A resonance monitor without position_um is refused.
  item.position_um.reset();
  EXPECT_EQ(fails_with(plan_resonance(plane(false), item, "m", "r")), task + "m: needs position_um");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
