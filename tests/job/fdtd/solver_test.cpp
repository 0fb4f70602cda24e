// The "solver" event's texts, exactly.
#include <gtest/gtest.h>

#include <string>

#include "format/number.hpp"
#include "job/fdtd/setup.hpp"
#include "job/fdtd/solver.hpp"
#include "run/job.hpp"
#include "plan.hpp"

namespace quarnelite::job::fdtd {
namespace {

using testing::plan_of;

// The bandwidth is computed by the plan, so the expected text takes it from the plan at four
// decimals instead of fixing its digits here.
std::string format_bandwidth(const Setup& plan) { return format::fixed(plan.bandwidth, 4); }

// A 4 by 4 um window at 50 nm steps gives 4 / 0.05 = 80 cells along each axis, the [80,80] of the
// expected event.
const std::string job_text = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
)";
const std::string dipole = R"([[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Hz"
)";

TEST(FdtdSolver, TwoDimensionalTeJobWithTheDefaults) {
  const auto plan = plan_of(job_text + dipole);
  ASSERT_TRUE(plan) << plan.error().message();
  // The time step 0.0318198... is 0.9 × 0.05 / √2, which the event reports as Courant number 0.9;
  // 2.5 is the first frame interval and 41.25 the time the pulse is over by.
  const auto solver = solver_event(*plan, 0.0318198051533946, 2.5, 41.25);
  EXPECT_EQ(Event(solver).json(),
            R"j({"type":"solver","module":"fdtd","cells":[80,80],"step_um":0.05,"unknowns":38400,"details":[)j"
            R"j(["dimensions","2D by the effective index method (TE: H along z, E in the plane): 80 x 80 cells"],)j"
            R"j(["time step","0.031820 um/c, Courant number 0.9"],["x","CPMLs of 20 cells"],["y","CPMLs of 20 cells"],)j"
            R"j(["pulse","Gaussian on a carrier at 1.55 um, )j" +
                format_bandwidth(*plan) +
                R"j( c/um wide at half power, over by 41.25 um/c"],)j"
            R"j(["permittivity","each point's slab mode index squared at 1.55 um (non-dispersive)"],)j"
            R"j(["spectrum","1 wavelength from 1.55 to 1.55 um"],)j"
            R"j(["stops","when |field|^2 at the monitors stays below 1e-8 of its peak for 15.5 um/c, or at 2000 um/c"],)j"
            R"j(["frames","Hz every 2.500 um/c at first, fewer as the run goes on (at most 500)"],)j"
            R"j(["sources","1"],["monitors","0"]]})j");
}

TEST(FdtdSolver, TimeRuleSpectrumAndBoundaries) {
  const auto plan = plan_of(job_text + "spectrum = [1.5, 1.6, 3]\n" + dipole + R"([task.stop]
until = "time"
time_um = 500
)");
  ASSERT_TRUE(plan) << plan.error().message();
  const auto solver = solver_event(*plan, 0.03, 0.0001, 41.25);
  // Returns "absent" for a label with no row, so a missing row such as z can be asserted like any
  // other text.
  auto text = [&](const std::string& label) {
    for (const auto& [l, t] : solver.details)
      if (l == label) return t;
    return std::string("absent");
  };
  EXPECT_EQ(text("stops"), "at 500 um/c");
  EXPECT_EQ(text("spectrum"), "3 wavelengths from 1.5 to 1.6 um");
  // A frame interval of 0.0001 um/c prints as 0.000 at three decimals.
  EXPECT_EQ(text("frames"), "Hz every 0.000 um/c at first, fewer as the run goes on (at most 500)");
  // A 2-D job writes no z boundary row.
  EXPECT_EQ(text("z"), "absent");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
