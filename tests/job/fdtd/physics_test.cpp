// Whole fdtd runs against physics: a straight guide passes its mode on
// unreflected, a plane wave in vacuum carries the power it is normalised
// by, and a Fabry-Perot cavity with leaky mirrors rings at its order and
// decays as its mirrors let it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plan.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/run.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

// The events of a run of the [task] body, parsed; the run must succeed.
std::vector<nlohmann::json> events_of(const std::string& task) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + task, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  auto log = run::Run::memory();
  const auto status = run(job->task, log, run::Stop::make(std::nullopt));
  EXPECT_TRUE(status) << status.error().message();
  std::vector<nlohmann::json> out;
  for (const auto& line : log.lines()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The last "fdtd_spectrum" event of a monitor.
nlohmann::json final_spectrum(const std::vector<nlohmann::json>& events, const std::string& monitor) {
  nlohmann::json found;
  for (const auto& e : events)
    if (e["type"] == "fdtd_spectrum" && e["monitor"] == monitor && e["last"] == true) found = e;
  EXPECT_FALSE(found.is_null()) << "no final spectrum of " << monitor;
  return found;
}

// Transmission and reflection of a straight guide: the source's reflection
// and the mode monitor's backward power below 1e-2 of the launched power,
// the forward mode power and the flux 1 within 0.05, at every wavelength.
void expect_straight(const std::vector<nlohmann::json>& events, const std::string& ahead, const std::string& back) {
  const auto reflection = final_spectrum(events, "source 1");
  ASSERT_EQ(reflection["series"][0]["label"], "back along x");
  for (const double r : reflection["series"][0]["values"]) EXPECT_LT(r, 1e-2);
  const auto through = final_spectrum(events, "through");
  ASSERT_EQ(through["series"].size(), 2u);
  const std::size_t forward = ahead == "towards +x" ? 0 : 1;
  ASSERT_EQ(through["series"][forward]["label"], ahead);
  ASSERT_EQ(through["series"][1 - forward]["label"], back);
  EXPECT_EQ(through["quantity"], "power in the guide's mode / incident power");
  for (const double t : through["series"][forward]["values"]) EXPECT_NEAR(t, 1, 0.05);
  for (const double r : through["series"][1 - forward]["values"]) EXPECT_LT(r, 1e-2);
  const auto flux = final_spectrum(events, "flux");
  for (const double t : flux["series"][0]["values"]) EXPECT_NEAR(std::abs(t), 1, 0.05);
  EXPECT_EQ(through["wavelengths_um"].size(), reflection["wavelengths_um"].size());
}

// A 0.5 um strip of the Si layer in the effective-index plane, both
// polarizations, launched towards +x and towards -x.
TEST(FdtdPhysics, StraightGuideInTwoDimensions) {
  const std::string guide = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 5]
y_um = [-1.5, 1.5]
step_nm = 50
pml_cells = 12
spectrum = [1.5, 1.6, 5]
[[task.rect]]
layer = "Si"
center_um = [2.5, 0]
size_um = [6, 0.5]
)";
  const auto items = [](double source, const char* direction, double monitor) {
    return fmt::format(R"([[task.source]]
type = "mode"
normal = "x"
at_um = {}
direction = "{}"
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = {}
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = {}
)",
                       source, direction, monitor, monitor);
  };
  {
    SCOPED_TRACE("TE towards +x");
    expect_straight(events_of(guide + items(1.2, "+", 3.8)), "towards +x", "towards -x");
  }
  {
    SCOPED_TRACE("TM towards -x");
    expect_straight(events_of("polarization = \"tm\"\n" + guide + items(3.8, "-", 1.2)), "towards -x",
                    "towards +x");
  }
}

// A guide widening from 0.3 to 0.8 um: the monitor's plane cuts another
// cross-section than the source's, so its modes are its own. Its
// fundamental mode takes most of the power but never more than the flux
// through the same plane, and what goes on plus what comes back is at
// most what was launched.
TEST(FdtdPhysics, WidthStepKeepsThePowerBudget) {
  const auto events = events_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 5]
y_um = [-1.5, 1.5]
step_nm = 50
pml_cells = 12
spectrum = [1.5, 1.6, 3]
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [6, 0.3]
[[task.rect]]
layer = "Si"
center_um = [4, 0]
size_um = [2, 0.8]
[[task.source]]
type = "mode"
normal = "x"
at_um = 1.2
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = 3.8
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = 3.8
)");
  const auto reflection = final_spectrum(events, "source 1")["series"][0]["values"];
  const auto mode = final_spectrum(events, "through")["series"][0]["values"];
  const auto flux = final_spectrum(events, "flux")["series"][0]["values"];
  ASSERT_EQ(mode.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const double r = reflection[i], t = mode[i], f = flux[i];
    EXPECT_GT(t, 0.9);
    EXPECT_LE(t, f + 1e-3);
    EXPECT_LT(r, 2e-2);
    EXPECT_LE(f + r, 1 + 1e-2);
  }
}

// Si 0.5 x 0.22 um in oxide, its TE-like mode.
TEST(FdtdPhysics, StraightStripInThreeDimensions) {
  expect_straight(events_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, 3]
y_um = [-1.2, 1.2]
z_um = [1.4, 2.8]
step_nm = 50
pml_cells = 8
spectrum = [1.45, 1.65, 3]
[[task.rect]]
layer = "Si"
center_um = [1.5, 0]
size_um = [4, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = 0.8
polarization = "te"
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = 2.0
polarization = "te"
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = 2.0
)"),
                  "towards +x", "towards -x");
}

// A plane wave's box (bounded, or unbounded across a periodic axis) and a
// Gaussian beam in a uniform medium: the flux through a plane across the
// box, or across the whole beam, is the power
// that the spectra normalise by (1/2 sqrt(eps) |S|^2 times the box's
// cross-section or the beam's width).
TEST(FdtdPhysics, PlaneWaveAndBeamCarryTheirIncidentPower) {
  const std::string medium = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-1.5, 1.5]
step_nm = 50
pml_cells = 12
spectrum = [1.5, 1.6, 3]
)";
  for (const std::string& items : {std::string(R"([[task.source]]
type = "plane_wave"
direction = "+x"
x_um = [1.2, 3]
y_um = [-0.8, 0.8]
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = 2.4
y_um = [-0.8, 0.8]
)"),
                                  // Periodic across: an unbounded wave, a plane
                                  // across the whole window.
                                  std::string(R"([task.boundaries]
y = "periodic"
[[task.source]]
type = "plane_wave"
direction = "+x"
x_um = [1.2, 3]
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = 2.4
)"),
                                  std::string(R"([[task.source]]
type = "beam"
normal = "x"
at_um = 1.0
center_um = [0]
waist_um = 0.6
[[task.monitor]]
type = "flux"
name = "flux"
normal = "x"
at_um = 2.4
)")}) {
    SCOPED_TRACE(items);
    const auto flux = final_spectrum(events_of(medium + items), "flux");
    EXPECT_EQ(flux["quantity"], "flux / incident power");
    ASSERT_EQ(flux["series"][0]["values"].size(), 3u);
    for (const double t : flux["series"][0]["values"]) EXPECT_NEAR(t, 1, 0.05);
  }
}

// A Fabry-Perot cavity with leaky mirrors: a strip of the Si slab's index n1,
// L long, in oxide of index n0 that runs into the CPMLs, uniform across y
// between walls, so the waves in it are plane waves along x. Its mirrors are
// the index steps, which reflect r = (n1 - n0)/(n1 + n0) of the amplitude
// with no phase shift, so it rings at its order m where the Yee grid's own
// dispersion relation for a wave along x,
//   sin(pi f dt)/dt = sin(k dx/2)/(n1 dx), k = m pi/L,
// puts it (the continuum's f = m/(2 n1 L) lies a third of a per cent
// higher at 22 cells per wavelength), and loses r^2 of the amplitude every
// round trip of 2 n1 L: decay ln(1/r^2)/(2 n1 L), Q = pi f/decay, near 28 for
// m = 20. A lossless cavity would leave the sign of its decay to rounding.
// The neighbouring orders lie outside the band.
TEST(FdtdPhysics, FabryPerotCavityRingsAtItsOrderAndLeaksThroughItsMirrors) {
  const std::string common = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
step_nm = 25
spectrum = [1.5, 1.6, 3]
y_um = [0, 0.2]
[task.boundaries]
y = "wall"
)";
  const auto strip = [](double left, double length) {
    return fmt::format("[[task.rect]]\nlayer = \"Si\"\ncenter_um = [{}, 0.1]\nsize_um = [{}, 1]\n", left + length / 2,
                       length);
  };
  const auto dipole = [](double x) {
    return fmt::format("[[task.source]]\ntype = \"dipole\"\nposition_um = [{}, 0.1]\ncomponent = \"Ey\"\n", x);
  };
  // The two indices, from a plan with the strip in the middle.
  const auto probe_plan = testing::plan_of("x_um = [0, 3]\n" + common + strip(1, 1) + dipole(1.5));
  ASSERT_TRUE(probe_plan) << probe_plan.error().message();
  const auto eps = probe_plan->permittivity();
  ASSERT_TRUE(eps);
  const double n1 = std::sqrt((*eps)(1.5, 0.1, 0)), n0 = std::sqrt((*eps)(0.5, 0.1, 0));
  ASSERT_GT(n1, n0 + 1);

  // Order 20 at the carrier, the mirrors on grid nodes 1 um inside the CPMLs.
  const int m = 20;
  const double dx = 0.025, left = 1;
  const double length = std::round(m * 1.55 / (2 * n1) / dx) * dx;
  // Source and probe a quarter of a node spacing inside each mirror.
  const std::string task = fmt::format("x_um = [0, {}]\n", length + 2 * left) + common +
                           "[task.stop]\nuntil = \"time\"\ntime_um = 250\n" + strip(left, length) +
                           dipole(left + length / (4 * m)) +
                           fmt::format(R"([[task.monitor]]
type = "resonance"
name = "cavity"
position_um = [{}, 0.1]
component = "Ey"
)",
                                       left + length - length / (4 * m));
  const auto plan = testing::plan_of(task);
  ASSERT_TRUE(plan) << plan.error().message();
  const double dt = time_step(plan->grid, plan->boundaries, plan->courant);
  const double k = m * std::numbers::pi / length;
  const double frequency = std::asin(dt / (n1 * dx) * std::sin(k * dx / 2)) / (std::numbers::pi * dt);
  const double decay = std::log((n1 + n0) / (n1 - n0)) / (n1 * length);

  nlohmann::json found;
  for (const auto& e : events_of(task))
    if (e["type"] == "fdtd_resonances") found = e;
  ASSERT_FALSE(found.is_null());
  nlohmann::json nearest;
  for (const auto& r : found["resonances"])
    if (nearest.is_null() || std::abs(r["frequency"].get<double>() - frequency) <
                                 std::abs(nearest["frequency"].get<double>() - frequency))
      nearest = r;
  ASSERT_FALSE(nearest.is_null()) << found.dump();
  EXPECT_NEAR(nearest["frequency"].get<double>() / frequency, 1, 1e-3) << found.dump();
  EXPECT_NEAR(nearest["decay"].get<double>() / decay, 1, 0.02) << found.dump();
  EXPECT_NEAR(nearest["q"].get<double>() / (std::numbers::pi * frequency / decay), 1, 0.02) << found.dump();
}

}  // namespace
}  // namespace quarnelite::job::fdtd