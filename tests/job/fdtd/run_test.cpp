// Whole fdtd runs on a tiny 3-D box: the order of the events, and the
// refusals that end a run after its "scene".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/dispatch/dispatch.hpp"
#include "job/fdtd/run.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

const std::string box = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, 2]
y_um = [-0.6, 0.6]
step_nm = 100
[task.boundaries]
x = "wall"
y = "wall"
z = "wall"
[task.stop]
until = "time"
time_um = 5
)";

const std::string dipole = R"([[task.source]]
type = "dipole"
position_um = [0.6, 0, 2.11]
component = "Ey"
)";

const std::string dipole_2d = "[[task.source]]\ntype = \"dipole\"\nposition_um = [1.5, 0]\ncomponent = \"Hz\"\n";

struct Outcome {
  Status status;
  std::vector<std::string> types;
  std::vector<std::string> lines;
};

Outcome run_of(const std::string& text, bool stopped = false) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + text, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  auto log = run::Run::memory();
  const auto stop = run::Stop::make(std::nullopt);
  if (stopped) stop.request();
  Outcome out{run(job->task, log, stop), {}, log.lines()};
  for (const auto& line : out.lines) out.types.push_back(line.substr(9, line.find('"', 9) - 9));
  return out;
}

TEST(FdtdRun, EventsOfADipoleRun) {
  const auto out = run_of(box + dipole + R"([[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 0.9
[[task.monitor]]
type = "field"
[[task.monitor]]
type = "resonance"
name = "ring"
position_um = [0.5, 0.1, 2.11]
)");
  ASSERT_TRUE(out.status) << out.status.error().message();
  ASSERT_GE(out.types.size(), 6u);
  EXPECT_EQ(out.types[0], "scene");
  EXPECT_EQ(out.types[1], "solver");
  const std::size_t n = out.types.size();
  EXPECT_EQ(out.types[n - 4], "fdtd_progress");
  EXPECT_EQ(out.types[n - 3], "fdtd_spectrum");
  EXPECT_EQ(out.types[n - 2], "field");
  EXPECT_EQ(out.types[n - 1], "fdtd_resonances");
  EXPECT_NE(out.lines[1].find(R"(["z","walls"])"), std::string::npos) << out.lines[1];
  EXPECT_NE(out.lines[n - 2].find(R"("label":"|E|^2 by FDTD's transform, on z = 2.11)"), std::string::npos)
      << out.lines[n - 2];
}

TEST(FdtdRun, ExecutedAsAJob) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + box + dipole, run::Format::Toml);
  ASSERT_TRUE(job);
  auto log = run::Run::memory();
  ASSERT_TRUE(execute(*job, log, run::Stop::make(std::nullopt)));
  ASSERT_GE(log.lines().size(), 4u);
  EXPECT_TRUE(log.lines().front().starts_with(R"({"type":"started")"));
  EXPECT_TRUE(log.lines()[1].starts_with(R"({"type":"scene")"));
  EXPECT_TRUE(log.lines().back().starts_with(R"({"type":"finished","stopped":null)")) << log.lines().back();
}

TEST(FdtdRun, TwoDimensionalJob) {
  const auto out = run_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
[task.stop]
until = "time"
time_um = 5
)" + dipole_2d);
  ASSERT_TRUE(out.status) << out.status.error().message();
  EXPECT_EQ(out.types.front(), "scene");
  EXPECT_EQ(out.types[1], "solver");
  EXPECT_EQ(out.types.back(), "fdtd_progress");
}

TEST(FdtdRun, StopBeforeTheFirstStepStillReports) {
  const auto out = run_of(box + dipole + "[[task.monitor]]\ntype = \"field\"\n", true);
  ASSERT_TRUE(out.status) << out.status.error().message();
  EXPECT_EQ(out.types, (std::vector<std::string>{"scene", "solver", "field"}));
}

TEST(FdtdRun, RefusalsAfterTheScene) {
  struct Case {
    std::string text, message;
  };
  for (const Case& c : std::vector<Case>{
           // The engine's refusal, told behind the item's prefix.
           {box + "[[task.source]]\ntype = \"beam\"\nnormal = \"x\"\nat_um = 0.6\ncenter_um = [0, 2.11]\n"
                  "waist_um = 0\n",
            // eps is silica's, sampled where the beam enters, written into the plan.
            "can't read task: source 1 (beam): a beam needs a positive waist and permittivity and a finite focus, "
            "got GaussianBeam { axis: X, plane: 6, direction: Forward, centre: [0.0, 2.11], waist: 0.0, focus: 0.0, "
            "tilt: Y, angle: 0.0, polarization: Perpendicular, eps: 2.085204220037002 }"},
       }) {
    const auto out = run_of(c.text);
    ASSERT_FALSE(out.status);
    EXPECT_EQ(out.status.error().message(), c.message);
    EXPECT_EQ(out.types, (std::vector<std::string>{"scene"}));
  }
}

}  // namespace
}  // namespace quarnelite::job::fdtd
