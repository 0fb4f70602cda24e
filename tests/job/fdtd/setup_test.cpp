// Whole plans made from task tables: the values every later step reads,
// worked by hand from the job text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "job/fdtd/setup.hpp"
#include "run/job.hpp"
#include "plan.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;
using FluxPlane = quarnelite::fdtd::monitors::FluxPlane;
using enum Axis;

using testing::plan_of;

// soi_220: BOX from z = 0 to 2, Si from 2 to 2.22.
const std::string flat_job = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
spectrum = [1.6, 1.5, 3]
[[task.source]]
type = "dipole"
position_um = [1, 0]
component = "Hz"
[[task.monitor]]
type = "mode"
normal = "x"
at_um = 1.5
[[task.monitor]]
type = "flux"
normal = "y"
at_um = 0.5
x_um = [1, 2.91]
[[task.monitor]]
type = "flux_box"
x_um = [1.5, 2.5]
y_um = [-0.5, 0.5]
[[task.monitor]]
type = "field"
[[task.monitor]]
type = "resonance"
position_um = [2.01, 0.03]
)";

// Builds the plan of flat_job, a 2-D job with no dimensions key, and checks each value by hand: 4
// um by 4 um at 50 nm steps gives 80 by 80 cells and a single z cell.
TEST(FdtdSetup, TwoDimensionalPlan) {
  const auto plan = plan_of(flat_job);
  ASSERT_TRUE(plan) << plan.error().message();
  const fdtd::Setup& s = *plan;
  EXPECT_FALSE(s.three_d);
  EXPECT_TRUE(s.te);
  EXPECT_EQ(s.grid.nx, 80u);
  EXPECT_EQ(s.grid.ny, 80u);
  EXPECT_EQ(s.grid.nz, 1u);
  EXPECT_EQ(s.grid.dx, 0.05);
  EXPECT_EQ(s.grid.dz, 0.05);
  // The single z cell is centred on the Si layer's middle, 2.11 um, so z0 is that middle less half
  // a 0.05 um cell, 2.085.
  EXPECT_EQ(s.grid.z0, (2 + 2.22) / 2 - 0.025);
  EXPECT_EQ(s.layer_z_um, (Window{2, 2.22}));
  // Along x the default boundary is a CPML of 20 cells at each end, while z of a 2-D plan is Bloch
  // with zero phase.
  EXPECT_EQ(s.boundaries[0], (Boundary{Boundary::Cpml{20, 20}}));
  EXPECT_EQ(s.boundaries[2], (Boundary{Boundary::Bloch{0}}));
  EXPECT_EQ(s.cpml_cells, (std::array<Index, 2>{22, 22}));
  // corner + 22 d and corner + (80 - 22) d.
  EXPECT_EQ(s.inner(), (std::array<Window, 2>{Window{22 * 0.05, 58 * 0.05}, Window{-2 + 22 * 0.05, -2 + 58 * 0.05}}));
  EXPECT_EQ(s.courant, 0.9);
  EXPECT_EQ(s.view_index, 0u);
  EXPECT_EQ(s.view_z_um, (2 + 2.22) / 2);
  EXPECT_EQ(s.shown.name(), "Hz");
  EXPECT_EQ(s.stop, (StopRule{StopRule::Decay{1e-8, 2000}}));
  // Descending: 1.6 + i (1.5 - 1.6)/2.
  EXPECT_EQ(s.wavelengths_um, (std::vector<double>{1.6, 1.6 + (1.5 - 1.6) / 2, 1.5}));
  // The carrier is the frequency of wavelength_um in c/um, 1/1.55.
  EXPECT_EQ(s.carrier, 1 / 1.55);
  EXPECT_DOUBLE_EQ(s.bandwidth, 2 * (1 / 1.5 - 1 / 1.55));  // D from the shortest wavelength
  const quarnelite::fdtd::Waveform waveform = s.waveform();
  const auto& pulse = std::get<quarnelite::fdtd::Waveform::Gaussian>(waveform.kind());
  // The Gaussian width is sqrt(2 ln 2)/(pi D), so a wider bandwidth gives a shorter pulse, and its
  // delay is six such widths.
  EXPECT_DOUBLE_EQ(pulse.width, std::sqrt(2 * std::log(2.0)) / (std::numbers::pi * s.bandwidth));
  EXPECT_EQ(pulse.delay, 6 * pulse.width);

  ASSERT_EQ(s.sources.size(), 1u);
  const auto& dipole = std::get<SourcePlan::Dipole>(s.sources[0].kind);
  // In 2-D the dipole takes the given x and y and the centre of the one z cell, z0 + 0.025 = 2.11.
  EXPECT_EQ(dipole.position, (std::array<double, 3>{1, 0, s.grid.z0 + 0.025}));
  EXPECT_EQ(dipole.amplitude, std::complex<double>(1, 0));
  EXPECT_EQ(dipole.field, Field::H);
  EXPECT_EQ(dipole.component, Z);

  ASSERT_EQ(s.monitors.size(), 5u);
  EXPECT_EQ(s.monitors[0].name(), "mode 1");
  EXPECT_EQ(s.monitors[1].name(), "flux 2");
  EXPECT_EQ(s.monitors[2].name(), "flux box 3");
  // The field monitor has no name of its own; the others are named by type and 1-based list
  // position, so the resonance is 5 even though the field monitor holds place 4.
  EXPECT_EQ(s.monitors[3].name(), std::nullopt);
  EXPECT_EQ(s.monitors[4].name(), "resonance 5");
  const auto& mode = std::get<MonitorPlan::Mode>(s.monitors[0].kind);
  // The mode plane at x = 1.5 is node 1.5/0.05 = 30, and its window spans all 80 y cells and the
  // one z cell.
  EXPECT_EQ(mode.node, 30u);
  EXPECT_EQ(mode.window, (std::array<Range, 2>{Range{0, 80}, Range{0, 1}}));
  const auto& flux = std::get<MonitorPlan::Flux>(s.monitors[1].kind);
  EXPECT_EQ(flux.plane.normal, Y);
  EXPECT_EQ(flux.plane.node, 50u);  // round(2.5/0.05 - 1/2)
  EXPECT_EQ(flux.plane.window[0], std::nullopt);  // z
  EXPECT_EQ(flux.plane.window[1], (FluxPlane::Window{20, 58}));  // x: round(19.5), round(57.7)
  const auto& box = std::get<MonitorPlan::FluxBox>(s.monitors[2].kind);
  ASSERT_EQ(box.faces.size(), 4u);
  // Both pairs follow round(v/d - 1/2) from the corner: x 1.5 gives round(29.5) = 30 and 2.5 gives
  // round(49.5) = 50, and y from -2 works out the same.
  const FluxPlane::Window x{30, 50}, y{30, 50};
  const std::pair<FluxPlane, double> faces[] = {
      {{X, 30, {y, std::nullopt}}, -1.0}, {{X, 50, {y, std::nullopt}}, 1.0},
      {{Y, 30, {std::nullopt, x}}, -1.0}, {{Y, 50, {std::nullopt, x}}, 1.0},
  };
  // Faces come low x, high x, low y, high y, signed -1 on a low face and +1 on a high one; each
  // window lists the transverse axes in cyclic order after the normal (y then z for x, z then x
  // for y), with z unbounded in 2-D.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(box.faces[k].first.normal, faces[k].first.normal) << k;
    EXPECT_EQ(box.faces[k].first.node, faces[k].first.node) << k;
    EXPECT_EQ(box.faces[k].first.window, faces[k].first.window) << k;
    EXPECT_EQ(box.faces[k].second, faces[k].second) << k;
  }
  EXPECT_EQ(std::get<MonitorPlan::Field>(s.monitors[3].kind).wavelengths_um, std::vector<double>{1.55});
  const auto& resonance = std::get<MonitorPlan::Resonance>(s.monitors[4].kind);
  // The resonance cell holds the point by floor: (2.01/0.05, (0.03 + 2)/0.05) = (40.2, 40.6) gives
  // (40, 40), where rounding would give 41 along y.
  EXPECT_EQ(resonance.cell, (Cell{40, 40, 0}));
  EXPECT_EQ(resonance.position_um, (std::vector<double>{2.01, 0.03}));

  // One probe per plane at its window's middle, in monitor order: the mode plane at (30, 40), the
  // y flux plane at x (20 + 58)/2 = 39, the box's four faces, then the resonance cell; the field
  // monitor adds none.
  EXPECT_EQ(s.probe_points(), (std::vector<Cell>{{30, 40, 0}, {39, 50, 0}, {30, 40, 0}, {50, 40, 0}, {40, 30, 0},
                                                 {40, 50, 0}, {40, 40, 0}}));
  // The arguments are three_d then te: a 2-D TE plan probes Hz, a 2-D TM plan probes Ez, and a 3-D
  // plan probes all three E components.
  EXPECT_EQ(fdtd::Setup::probe_components(false, true), (std::vector<std::pair<Field, Axis>>{{Field::H, Z}}));
  EXPECT_EQ(fdtd::Setup::probe_components(false, false), (std::vector<std::pair<Field, Axis>>{{Field::E, Z}}));
  EXPECT_EQ(fdtd::Setup::probe_components(true, true),
            (std::vector<std::pair<Field, Axis>>{{Field::E, X}, {Field::E, Y}, {Field::E, Z}}));

  const auto scene = s.scene();
  ASSERT_TRUE(scene) << scene.error().message();
  EXPECT_EQ(scene->x_um, s.inner()[0]);
  // The scene spans x over the CPML-free interior and z from 1 um below the Si bottom to 1 um
  // above its top, 1 to 3.22.
  EXPECT_EQ(scene->z_um, (Pair{1, 3.22}));
  EXPECT_EQ(scene->wavelength_um, 1.55);
}

// A 3-D plan with walls on y and z and the default CPML along x, whose z spans 1 um of stack on
// either side of the Si layer.
TEST(FdtdSetup, ThreeDimensionalPlan) {
  const auto plan = plan_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
[task.boundaries]
y = "wall"
z = "wall"
[[task.source]]
type = "dipole"
position_um = [1, 0, 2.11]
component = "Ey"
[[task.monitor]]
type = "flux_box"
x_um = [1.5, 2.5]
y_um = [-0.5, 0.5]
z_um = [1.5, 2.5]
)");
  ASSERT_TRUE(plan) << plan.error().message();
  const fdtd::Setup& s = *plan;
  EXPECT_TRUE(s.three_d);
  // z from 1 um below to 1 um above Si: 2.22 um, 44.4 steps, 44 cells.
  EXPECT_EQ(s.grid.nz, 44u);
  // dz is stretched from 0.05 to 2.22/44 so that the 44 whole cells fill the span exactly.
  EXPECT_EQ(s.grid.dz, 2.22 / 44);
  EXPECT_EQ(s.grid.z0, 1.0);
  EXPECT_EQ(s.boundaries[1], (Boundary{Boundary::Cpml{0, 0}}));
  EXPECT_EQ(s.boundaries[0], (Boundary{Boundary::Cpml{20, 20}}));
  EXPECT_EQ(s.boundaries[2], (Boundary{Boundary::Cpml{0, 0}}));
  // Walls take no CPML room, so only x keeps 22 cells at each end and y's interior is the whole
  // window.
  EXPECT_EQ(s.cpml_cells, (std::array<Index, 2>{22, 0}));
  EXPECT_EQ(s.inner()[1], (Window{-2, 2}));
  EXPECT_EQ(s.view_z_um, (2 + 2.22) / 2);
  // The view plane is the z cell holding the layer's middle, found by flooring its distance from
  // z0 in steps of dz.
  EXPECT_EQ(s.view_index, static_cast<Index>(std::floor(((2 + 2.22) / 2 - 1.0) / s.grid.dz)));
  EXPECT_EQ(s.shown.name(), "Ey");
  const auto& box = std::get<MonitorPlan::FluxBox>(s.monitors[0].kind);
  ASSERT_EQ(box.faces.size(), 6u);
  // z: round((1.5 - 1)/dz - 1/2) = round(9.4099) and round((2.5 - 1)/dz - 1/2) = round(29.229).
  EXPECT_EQ(box.faces[4].first.normal, Z);
  EXPECT_EQ(box.faces[4].first.node, 9u);
  EXPECT_EQ(box.faces[5].first.node, 29u);
  // A z face spans x and y nodes 30 to 50; an x face spans y nodes 30 to 50 and z nodes 9 to 29.
  EXPECT_EQ(box.faces[4].first.window, (std::array<std::optional<FluxPlane::Window>, 2>{FluxPlane::Window{30, 50},
                                                                                        FluxPlane::Window{30, 50}}));
  EXPECT_EQ(box.faces[0].first.window, (std::array<std::optional<FluxPlane::Window>, 2>{FluxPlane::Window{30, 50},
                                                                                        FluxPlane::Window{9, 29}}));
  // The low x face's probe sits at its window middle, z (9 + 29)/2 = 19; the low z face's sits at
  // node 9 with x and y at 40.
  EXPECT_EQ(s.probe_points()[0], (Cell{30, 40, 19}));
  EXPECT_EQ(s.probe_points()[4], (Cell{40, 40, 9}));
  const auto scene = s.scene();
  ASSERT_TRUE(scene) << scene.error().message();
  EXPECT_EQ(scene->y_um, (Pair{-2, 2}));
  EXPECT_EQ(scene->z_um, (Pair{1.0, 1.0 + 44 * (2.22 / 44)}));
}

// With only a field monitor there is one probe, the grid's middle cell: x 4.05 um gives 81 cells
// with middle 40, and 80 y cells give 40.
TEST(FdtdSetup, ProbesOfFieldMonitorsAloneAreTheMiddleCell) {
  const auto plan = plan_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4.05]
y_um = [-2, 2]
step_nm = 50
[[task.source]]
type = "dipole"
position_um = [1, 0]
component = "Hz"
[[task.monitor]]
type = "field"
)");
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->probe_points(), (std::vector<Cell>{Cell{40, 40, 0}}));  // 81 cells along x
}

// nx ny nz exactly 2e7 is accepted, one cell more is refused, and a product
// past 64 bits is reported saturated. Walls along x and y let a grid of a
// few cells across pass; z spans the layer's thickness plus 2 um.
std::string thick_job(const std::string& x_um, const std::string& y_um, const std::string& core_nm) {
  return "stack = \"soi\"\ncore_nm = " + core_nm +
         "\nbottom_oxide_um = 2\nwavelength_um = 1.55\nlayer = \"Si\"\ndimensions = 3\n"
         "x_um = " + x_um + "\ny_um = " + y_um + "\nstep_nm = 1000\n"
         "[task.boundaries]\nx = \"wall\"\ny = \"wall\"\n"
         "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 1, 3]\ncomponent = \"Ey\"\n";
}

// The limit is inclusive: a grid of exactly 20000000 cells is accepted.
TEST(FdtdSetup, CellLimit) {
  // 4 x 5 x (999998 + 2) = 2e7.
  const auto at_limit = plan_of(thick_job("[0, 4]", "[0, 5]", "999998000"));
  ASSERT_TRUE(at_limit) << at_limit.error().message();
  EXPECT_EQ(at_limit->grid.nz, 1000000u);
  EXPECT_EQ(cell_count(at_limit->grid), 20000000u);
  // 3 x 7 x 952381 = 20000001.
  const auto over = plan_of(thick_job("[0, 3]", "[0, 7]", "952379000"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(),
            "can't read task: the grid is 3 x 7 x 952381 = 20000001 cells, more than 20000000: take a larger step_nm or "
            "a smaller window");
  // A core of 1e18 nm: 1e15 um + 2 um of z cells at 1 um, times 10000 x 10000.
  const auto huge = plan_of(thick_job("[0, 10000]", "[0, 10000]", "1e18"));
  ASSERT_FALSE(huge);
  // The product 1e4 x 1e4 x (1e15 + 2) is about 1e23, past 2^64 - 1, so the message shows that
  // largest 64-bit count.
  EXPECT_EQ(huge.error().message(),
            "can't read task: the grid is 10000 x 10000 x 1000000000000002 = 18446744073709551615 cells, more than "
            "20000000: take a larger step_nm or a smaller window");
}

// At 50 nm steps with the default 20-cell CPMLs at both ends, x over 2.2 um is 44 cells and
// passes, while 2.15 um is 43 cells and is refused.
TEST(FdtdSetup, CpmlRoomAndNyquistEdges) {
  const std::string job = "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\ny_um = [-2, 2]\nstep_nm = 50\n";
  const std::string source = "[[task.source]]\ntype = \"dipole\"\nposition_um = [1, 0]\ncomponent = \"Hz\"\n";
  EXPECT_TRUE(plan_of(job + "x_um = [0, 2.2]\n" + source));  // 44 cells
  const auto narrow = plan_of(job + "x_um = [0, 2.15]\n" + source);
  ASSERT_FALSE(narrow);
  EXPECT_EQ(narrow.error().message(),
            "can't read task: CPMLs of 20 cells at each end leave nothing of the 43 cells along x");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
