// Whole fdtd runs on a tiny 3-D box: the order of the events, and the
// refusals that end a run after its "scene".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "job/dispatch/dispatch.hpp"
#include "job/fdtd/run.hpp"
#include "pool/pool.hpp"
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

// A strip of the Si layer along x, with a mode source and a mode monitor:
// a set-up that samples the permittivity, solves port modes and adds items.
const std::string strip_3d = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, 3]
y_um = [-0.8, 0.8]
z_um = [1.5, 2.7]
step_nm = 100
pml_cells = 3
[task.stop]
until = "time"
time_um = 1
[[task.rect]]
layer = "Si"
center_um = [1.5, 0]
size_um = [3, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = 1
direction = "+"
polarization = "te"
[[task.monitor]]
type = "mode"
name = "through"
normal = "x"
at_um = 1.8
polarization = "te"
[[task.monitor]]
type = "field"
)";

const std::string strip_2d = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-1.5, 1.5]
step_nm = 50
pml_cells = 8
[task.stop]
until = "time"
time_um = 1
[[task.rect]]
layer = "Si"
center_um = [2, 0]
size_um = [4, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = 1.2
direction = "+"
[[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 3
)";

// A run through job::execute on one thread, with a stop whose hook requests
// it at poll `at` (never for 0): the log, the polls made, and how many of them
// came before the "solver" event.
struct Polled {
  Status status;
  std::vector<std::string> lines;
  std::size_t polls = 0, setup_polls = 0;
};

Polled polled(const std::string& text, std::size_t at) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + text, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  auto log = run::Run::memory();
  Polled out;
  run::Stop stop = run::Stop::make(std::nullopt);
  // One thread: the hook runs where the job records, never beside it.
  stop.set_on_poll([&] {
    if (++out.polls == at) stop.request();
    if (log.lines().size() <= 2) ++out.setup_polls;  // "started" and "scene"
  });
  pool::with_threads(1, [&] { out.status = execute(*job, log, stop); });
  out.lines = log.lines();
  return out;
}

std::vector<std::string> types_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line.substr(9, line.find('"', 9) - 9));
  return out;
}

// A stop at any poll of the set-up (the permittivity's sampling block by
// block, after the engine, inside each port-mode solve, after each item) ends
// the run at that poll as a stopped run: after its "scene", the "finished"
// event with the reason that poll saw, and no poll after it.
TEST(FdtdRun, StopAnywhereInTheSetUpEndsTheRunThere) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t at_least;  // set-up polls: sampling blocks, engine, items, solves
  } cases[] = {
      {"3-D dipole", box + dipole, 3},
      {"3-D mode source and monitors", strip_3d, 20},
      {"2-D mode source and flux", strip_2d, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Polled whole = polled(c.text, 0);
    ASSERT_TRUE(whole.status) << whole.status.error().message();
    ASSERT_GE(whole.setup_polls, c.at_least) << "the set-up does not look at the stop";
    EXPECT_EQ(types_of(whole.lines)[2], "solver");
    // Every poll of a short set-up; of a long one (a mode solve polls before
    // each of its tens of solves) a spread of them, the first and the last.
    const std::size_t stride = std::max<std::size_t>(1, whole.setup_polls / 20);
    std::vector<std::size_t> points;
    for (std::size_t at = 1; at < whole.setup_polls; at += stride) points.push_back(at);
    points.push_back(whole.setup_polls);
    for (const std::size_t at : points) {
      SCOPED_TRACE("stop at poll " + std::to_string(at));
      const Polled cut = polled(c.text, at);
      ASSERT_TRUE(cut.status) << cut.status.error().message();
      EXPECT_EQ(types_of(cut.lines), (std::vector<std::string>{"started", "scene", "finished"}));
      EXPECT_NE(cut.lines.back().find(R"("stopped":"requested")"), std::string::npos) << cut.lines.back();
      EXPECT_EQ(cut.polls, at) << "the set-up went on after the stop";
      EXPECT_EQ(cut.lines[1], whole.lines[1]);
    }
  }
}

// A deadline that has passed before the run: it stops at its first poll, in
// the sampling of the permittivity, and says so.
TEST(FdtdRun, TimeoutInTheSetUp) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + strip_3d, run::Format::Toml);
  ASSERT_TRUE(job);
  auto log = run::Run::memory();
  const run::Stop late(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  ASSERT_TRUE(execute(*job, log, late));
  EXPECT_EQ(types_of(log.lines()), (std::vector<std::string>{"started", "scene", "finished"}));
  EXPECT_NE(log.lines().back().find(R"("stopped":"timeout")"), std::string::npos) << log.lines().back();
}

// A stop at the loop's first poll, once the set-up is done: no step, and
// the final spectra and maps are still recorded.
TEST(FdtdRun, StopBeforeTheFirstStepStillReports) {
  const std::string text = box + dipole + "[[task.monitor]]\ntype = \"field\"\n";
  const std::size_t setup_polls = polled(text, 0).setup_polls;
  const Polled out = polled(text, setup_polls + 1);
  ASSERT_TRUE(out.status) << out.status.error().message();
  EXPECT_EQ(types_of(out.lines), (std::vector<std::string>{"started", "scene", "solver", "field", "finished"}));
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
