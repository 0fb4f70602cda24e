// The time loop's control flow on a small 2-D dipole job, with a fake wall
// clock so that pacing does not depend on the machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/fdtd/loop.hpp"
#include "job/fdtd/setup.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

// The TOML body of a small 2-D task with one Hz dipole and one flux monitor normal to x. Each test
// appends its own [task.stop] table, because bench joins this text and the stop text into a single
// task.
const std::string head = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
[[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Hz"
[[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 2.5
)";

// Bench holds everything time_loop takes apart from the run and the stop. bench fills the fields
// in this order.
struct Bench {
  Setup plan;
  quarnelite::fdtd::Simulation simulation;
  Monitors monitors;
  LoopInputs inputs;
};

// The checks here are EXPECT and not ASSERT because gtest's ASSERT macros can only be used in
// functions that return void. bench builds a parallel simulation with a uniform permittivity of
// 2.25 and adds the first source's dipole to it.
Bench bench(const std::string& stop) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + head + stop, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  auto plan = Setup::make(job->task);
  EXPECT_TRUE(plan) << plan.error().message();
  auto simulation = quarnelite::fdtd::Simulation::new_parallel(
      plan->grid, [](double, double, double) { return 2.25; }, {plan->boundaries, plan->cpml}, plan->courant);
  EXPECT_TRUE(simulation);
  EXPECT_TRUE(simulation->add_dipole(std::get<SourcePlan::Dipole>(plan->sources.at(0).kind)));
  Monitors monitors;
  std::vector<double> f;
  // Monitor frequencies are 1/wavelength in c/um, so 1.55 um becomes about 0.645 c/um.
  for (double w : plan->wavelengths_um) {
    monitors.frequencies.push_back(*units::Frequency::natural(1 / w));
    f.push_back(1 / w);
  }
  const auto& plane = std::get<MonitorPlan::Flux>(plan->monitors.at(0).kind).plane;
  monitors.added.push_back(Added{Added::Flux{"out", *simulation->add_flux(plane, f), plane.normal}});
  LoopInputs inputs;
  // Each probe cell is flattened to x + nx*(y + ny*z), with x varying fastest. For example, cell
  // (2,3,0) on a grid with nx = 10 becomes 2 + 10*3 = 32.
  for (const auto& c : plan->probe_points()) inputs.probe_cells.push_back(c[0] + plan->grid.nx * (c[1] + plan->grid.ny * c[2]));
  inputs.probe_components = Setup::probe_components(plan->three_d, plan->te);
  const auto waveform = plan->waveform();
  const auto& pulse = std::get<quarnelite::fdtd::Waveform::Gaussian>(waveform.kind());
  // The pulse is taken to end six Gaussian widths after its delay. The first decay check is timed
  // from this point.
  inputs.pulse_end = 6 * pulse.width + pulse.delay;
  // A stop rule has only one kind. A decay rule ends the loop at its limit and a time rule at its
  // time.
  if (const auto* d = std::get_if<StopRule::Decay>(&plan->stop.kind)) inputs.end = d->limit_um;
  if (const auto* t = std::get_if<StopRule::Time>(&plan->stop.kind)) inputs.end = t->time_um;
  // A frame is recorded every 5 units of time_um.
  inputs.frame_interval = 5;
  // The clock stays at 0, so wall-time pacing never triggers. Any progress report therefore comes
  // from frames or from the finish.
  inputs.seconds = [] { return 0.0; };
  return {std::move(*plan), std::move(*simulation), std::move(monitors), std::move(inputs)};
}

// Every line starts with {"type":", which is 9 characters long. The type therefore runs from
// offset 9 up to the next quote. For example, {"type":"fdtd_frame",... yields fdtd_frame.
std::vector<std::string> types(const run::Run& run) {
  std::vector<std::string> out;
  for (const auto& line : run.lines()) out.push_back(line.substr(9, line.find('"', 9) - 9));
  return out;
}

const std::string time_20 = "[task.stop]\nuntil = \"time\"\ntime_um = 20\n";

// When the stop is requested before the loop starts, no step is taken and no decay ratio exists.
// The only line written is the final spectrum, which is marked last.
TEST(FdtdLoop, StopBeforeTheFirstPass) {
  auto b = bench(time_20);
  auto run = run::Run::memory();
  const auto stop = run::Stop::make(std::nullopt);
  stop.request();
  const auto outcome = time_loop(run, stop, b.simulation, b.plan, b.monitors, b.inputs);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(b.simulation.steps, 0u);
  EXPECT_FALSE(outcome->last_ratio);
  EXPECT_EQ(types(run), (std::vector<std::string>{"fdtd_spectrum"}));
  EXPECT_NE(run.lines()[0].find("\"last\":true"), std::string::npos);
}

// A stop that arrives while a frame is recorded, after a decay check ran:
// that pass ends with its progress report, the next pass leaves before
// stepping, and the final spectra follow; the check's ratio is kept.
TEST(FdtdLoop, StopMidRunEndsBeforeTheNextStep) {
  // A fraction of 1e-300 is never reached before the 400 limit, so only the requested stop can end
  // this run.
  auto b = bench("[task.stop]\nfraction = 1e-300\nlimit_um = 400\n");
  // This matches the first check time asserted in DecayEndsAtTheFraction.
  const double first_check = b.inputs.pulse_end + 10 / b.plan.carrier;
  const auto stop = run::Stop::make(std::nullopt);
  std::uint64_t frame_step = 0;
  auto run = run::Run::memory();
  // The callback sees each line as it is written. It acts only on the first frame whose time_um is
  // past the first check, so at least one decay check has run by then.
  run.set_on_line([&](std::string_view line) {
    if (frame_step != 0 || !line.starts_with(R"({"type":"fdtd_frame","step":)")) return;
    const std::string text(line);
    if (std::stod(text.substr(text.find("\"time_um\":") + 10)) < first_check) return;
    // The step number starts right after the 28-character prefix {"type":"fdtd_frame","step":.
    // stoull stops reading at the comma that follows.
    frame_step = std::stoull(text.substr(28));
    stop.request();
  });
  const auto outcome = time_loop(run, stop, b.simulation, b.plan, b.monitors, b.inputs);
  ASSERT_TRUE(outcome);
  ASSERT_NE(frame_step, 0u);
  // The step count equals the frame's step, which shows no step was taken after the stop.
  EXPECT_EQ(b.simulation.steps, frame_step);
  EXPECT_TRUE(outcome->last_ratio);
  const auto kinds = types(run);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(kinds.end() - 3, kinds.end()),
            (std::vector<std::string>{"fdtd_frame", "fdtd_progress", "fdtd_spectrum"}));
  EXPECT_NE(run.lines().back().find("\"last\":true"), std::string::npos);
}

TEST(FdtdLoop, TimeRuleFramesAndProgress) {
  auto b = bench(time_20);
  auto run = run::Run::memory();
  const auto outcome = time_loop(run, run::Stop::make(std::nullopt), b.simulation, b.plan, b.monitors, b.inputs);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->last_ratio);
  // The loop ends at the first step whose time reaches 20, so the step before it must still be
  // under 20.
  const double t = static_cast<double>(b.simulation.steps) * b.simulation.dt;
  EXPECT_GE(t, 20);
  EXPECT_LT(t - b.simulation.dt, 20);
  // With a still clock, progress comes only with frames (t >= 5, then 5
  // after each) and at the finish; no provisional spectra.
  const auto kinds = types(run);
  std::vector<std::string> want;
  // Frames fall due at t = 5, 10 and 15, and each is followed by a progress report. Then come the
  // final progress report and the final spectrum.
  for (int i = 0; i < 3; ++i) want.insert(want.end(), {"fdtd_frame", "fdtd_progress"});
  want.insert(want.end(), {"fdtd_progress", "fdtd_spectrum"});
  if (kinds.size() == want.size() + 1) want.insert(want.end() - 2, "fdtd_frame");  // a frame due at the finish
  EXPECT_EQ(kinds, want);
  // The line before the final spectrum is the final progress report. Under a time rule its
  // fraction is null.
  const auto& last = run.lines()[run.lines().size() - 2];
  EXPECT_NE(last.find("\"fraction\":null"), std::string::npos) << last;
  EXPECT_EQ(last.find("\"cell_updates_per_second\":null"), std::string::npos) << last;
}

TEST(FdtdLoop, FrameIntervalOfOneStepDoublesAtTheHundredthFrame) {
  auto b = bench("[task.stop]\nuntil = \"time\"\ntime_um = 8\n");
  // With an interval of one dt, a frame is due at every step. The assertions below check that
  // steps 1 to 100 each get a frame and that the interval then doubles, so the next frames fall at
  // 102 and 104.
  b.inputs.frame_interval = b.simulation.dt;
  auto run = run::Run::memory();
  ASSERT_TRUE(time_loop(run, run::Stop::make(std::nullopt), b.simulation, b.plan, b.monitors, b.inputs));
  std::vector<std::uint64_t> steps;
  for (const auto& line : run.lines()) {
    if (line.starts_with(R"({"type":"fdtd_frame","step":)")) steps.push_back(std::stoull(line.substr(28)));
  }
  // More than 102 frames are needed so that steps[100] and steps[101] exist.
  ASSERT_GT(steps.size(), 102u);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(steps[i], i + 1);
  EXPECT_EQ(steps[100], 102u);
  EXPECT_EQ(steps[101], 104u);
}

TEST(FdtdLoop, WallSecondsPaceProgressAndProvisionalSpectra) {
  auto b = bench(time_20);
  // An interval of 1e9 means no frame ever falls due.
  b.inputs.frame_interval = 1e9;
  double now = 0;
  // Each call to the clock moves it forward 0.25 s. Wall time therefore advances with the number
  // of calls the loop makes, not with real time.
  b.inputs.seconds = [&] { return now += 0.25; };
  auto run = run::Run::memory();
  ASSERT_TRUE(time_loop(run, run::Stop::make(std::nullopt), b.simulation, b.plan, b.monitors, b.inputs));
  const auto kinds = types(run);
  const auto count = [&](const std::string& k) { return std::count(kinds.begin(), kinds.end(), k); };
  EXPECT_EQ(count("fdtd_frame"), 0);
  // A progress report once a wall second has passed; provisional spectra at
  // most every 2 s, so fewer of them than reports.
  EXPECT_GT(count("fdtd_progress"), 10);
  EXPECT_GT(count("fdtd_spectrum"), 1);
  EXPECT_LT(count("fdtd_spectrum"), count("fdtd_progress"));
  EXPECT_NE(run.lines().back().find("\"last\":true"), std::string::npos);
}

TEST(FdtdLoop, DecayEndsAtTheFraction) {
  // The run must end once the ratio reaches 0.01, well before the 400 limit.
  auto b = bench("[task.stop]\nfraction = 0.01\nlimit_um = 400\n");
  auto run = run::Run::memory();
  const auto outcome = time_loop(run, run::Stop::make(std::nullopt), b.simulation, b.plan, b.monitors, b.inputs);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->last_ratio);
  EXPECT_LE(*outcome->last_ratio, 0.01);
  const double t = static_cast<double>(b.simulation.steps) * b.simulation.dt;
  EXPECT_LT(t, 400);
  // The first check comes at T + 10/f0; checks are 10/f0 apart after it.
  const double first = b.inputs.pulse_end + 10 / b.plan.carrier;
  // This rounds to the nearest whole number of check intervals after the first check. The end time
  // must then lie within one dt of that check time.
  const double checks = std::round((t - first) / (10 / b.plan.carrier));
  EXPECT_NEAR(t, first + checks * 10 / b.plan.carrier, b.simulation.dt);
}

}  // namespace
}  // namespace quarnelite::job::fdtd
