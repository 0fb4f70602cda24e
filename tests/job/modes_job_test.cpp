#include "job/modes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "job/dispatch/dispatch.hpp"
#include "job/structure.hpp"
#include "material/material.hpp"
#include "units/units.hpp"
#include "mode/slab.hpp"
#include "pool/memory.hpp"
#include "pool/pool.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "units/units.hpp"

namespace quarnelite::job {
namespace {

run::Job job_of(const std::string& task) {
  auto job = run::Job::parse_as("name = \"m\"\n[task]\nkind = \"modes\"\n" + task, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  return job ? *job : run::Job{};
}

// A 0.5 x 0.22 um strip on soi_220 at a coarse step.
const std::string strip =
    "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\nz_um = [1.5, 2.8]\nstep_nm = 50\n"
    "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0.5, 4]\n";

struct Log {
  std::string error = "ok";
  std::vector<std::string> lines;
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      const auto start = line.find(":\"") + 2;
      out.push_back(line.substr(start, line.find('"', start) - start));
    }
    return out;
  }
};

Log run_job(const run::Job& job, const run::Stop& stop = run::Stop::make(std::nullopt)) {
  run::Run run = run::Run::memory();
  const Status status = execute(job, run, stop);
  Log log;
  if (!status) log.error = status.error().message();
  log.lines = run.lines();
  return log;
}

std::string message(const Status& status) { return status ? "ok" : status.error().message(); }

TEST(ModesJob, EventSequences) {
  const Log plain = run_job(job_of(strip));
  ASSERT_EQ(plain.error, "ok");
  EXPECT_EQ(plain.types(), (std::vector<std::string>{"started", "scene", "permittivity", "solver", "mode", "mode_field",
                                                      "mode", "mode_field", "solve_error", "solve_error", "finished"}));
  EXPECT_NE(plain.lines[3].find("2, the guided ones kept: n_eff above 1.44"), std::string::npos) << plain.lines[3];
  EXPECT_NE(plain.lines[4].find("\"label\":\"mode 1 of 2\""), std::string::npos) << plain.lines[4];
  EXPECT_NE(plain.lines[2].find("\"view\":\"cross-section at y = 0 um\",\"axes\":[\"x\",\"z\"]"), std::string::npos)
      << plain.lines[2];
  // Given propagation writes "cut" after "scene"; otherwise identical.
  const Log cut = run_job(job_of("propagation = \"y\"\n" + strip));
  EXPECT_EQ(cut.types(), (std::vector<std::string>{"started", "scene", "cut", "permittivity", "solver", "mode",
                                                    "mode_field", "mode", "mode_field", "solve_error", "solve_error",
                                                    "finished"}));
  for (std::size_t k = 3; k + 1 < cut.lines.size(); ++k) EXPECT_EQ(cut.lines[k], plain.lines[k - 1]);
  // A stop before the solve ends it quietly after the set-up.
  const run::Stop late(std::make_shared<std::atomic<bool>>(false),
                       std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(run_job(job_of(strip), late).types(),
            (std::vector<std::string>{"started", "scene", "permittivity", "solver", "finished"}));
  // The same for the contour search of modes_above: its solve sees the stop.
  EXPECT_EQ(run_job(job_of("modes_above = 2.0\n" + strip), late).types(),
            (std::vector<std::string>{"started", "scene", "permittivity", "solver", "finished"}));
}

TEST(ModesJob, GuideAlongXMatchesAlongY) {
  const std::string along_x =
      "propagation = \"x\"\ncut_x_um = 2\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
      "y_um = [-1, 1]\nz_um = [1.5, 2.8]\nstep_nm = 50\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [2, 0]\nsize_um = [4, 0.5]\n";
  const Log x = run_job(job_of(along_x));
  const Log y = run_job(job_of("propagation = \"y\"\n" + strip));
  ASSERT_EQ(x.error, "ok");
  ASSERT_EQ(x.types(), y.types());
  EXPECT_NE(x.lines[3].find("\"view\":\"cross-section at x = 2 um\",\"axes\":[\"y\",\"z\"]"), std::string::npos);
  EXPECT_NE(x.lines[5].find("\"cut_y_um\":2"), std::string::npos) << x.lines[5];
  // The same guide turned: the same index.
  const auto neff = [](const std::string& line) { return line.substr(line.find("\"effective_index\""), 40); };
  EXPECT_EQ(neff(x.lines[5]), neff(y.lines[5]));
}

TEST(ModesJob, ChecksBeforeSolving) {
  const std::string rect = "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0.5, 4]\n";
  const auto wavelength_sweep = [](double from, double to) {
    return fmt::format("[task.sweep]\nparameter = \"wavelength\"\nfrom = {}\nto = {}\npoints = 2\n", from, to);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\nstep_nm = 50\n",
       "the cross-section at y = 0 um meets no shape between x = -1 and 1 um: there is no guide there to solve"},
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\nstep_nm = 50\n"
       "[[task.rect]]\nlayer = \"BOX\"\ncenter_um = [0, 0]\nsize_um = [0.5, 4]\n",
       "ok"},
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\nz_um = [1, 2]\nstep_nm = 50\n"
       "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0.5, 4]\n",
       "z_um, 1 to 2, doesn't reach the layer Si (2 to 2.22 um): the cross-section would hold no guide"},
      {"modes_above = 3.5\n" + strip, "modes_above = 3.5 is not below the highest index the cross-section holds at "
                                      "1.55 um, 3.4757: no mode lies above it (the cladding's index gives every "
                                      "guided mode)"},
      // The layer is looked up by the z window, or by the guide's check when z_um is given.
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Nope\"\nx_um = [-1, 1]\nstep_nm = 50\n" + rect,
       "the stack has no layer Nope"},
      {"stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Nope\"\nx_um = [-1, 1]\nz_um = [1.5, 2.8]\n"
       "step_nm = 50\n" + rect,
       "the stack has no layer Nope"},
      // The threshold at the task's wavelength, then at the sweep's ends in order;
      // the media's ranges at all three before any threshold.
      {"modes_above = 3.47\n" + strip + wavelength_sweep(1.6, 1.8),
       "modes_above = 3.47 is not below the highest index the cross-section holds at 1.8 um"},
      {"modes_above = 3.5\n" + strip + wavelength_sweep(1.5, 0.1), "Si is only valid from 1.2 to 14 um, not at 0.1 um"},
      {strip + wavelength_sweep(1.5, 0.1), "Si is only valid from 1.2 to 14 um, not at 0.1 um"},
  };
  for (const auto& [task, expected] : cases) {
    const std::string got = message(check(job_of(task)));
    if (expected == "ok") {
      EXPECT_EQ(got, "ok");
    } else {
      EXPECT_NE(got.find(expected), std::string::npos) << got;
    }
  }
  // A parameter sweep's ends are drawn by the check.
  const std::string ends = message(check(job_of(
      strip + "[[task.circle]]\nlayer = \"Si\"\ncenter_um = [0.7, 0]\nradius = \"r\"\n"
              "[task.parameters]\nr = \"100 nm\"\n[task.sweep]\nparameter = \"r\"\nfrom = 0.1\nto = -0.1\n"
              "points = 2\n")));
  EXPECT_EQ(ends.rfind("can't read task: at the sweep's r = -0.1: ", 0), 0u) << ends;
  // 10000 x 10000 cells, which check_cells allows, would exhaust memory.
  const pool::TestMemoryBudget budget(std::size_t{1} << 40);  // whatever the host has
  const std::string huge =
      "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-100, 100]\nz_um = [-98, 102]\n"
      "step_nm = 20\n[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0.5, 4]\n";
  const std::string too_big = message(check(job_of(huge)));
  EXPECT_NE(too_big.find("the cross-section's 100000000 cells would take about 1200000000000 bytes"), std::string::npos)
      << too_big;
  EXPECT_EQ(run_job(job_of(huge)).types(), std::vector<std::string>{"started"});
  // Without a threshold the media's ranges come after the memory; with one, before.
  EXPECT_EQ(message(check(job_of(huge + wavelength_sweep(1.5, 0.1)))), too_big);
  EXPECT_EQ(message(check(job_of("modes_above = 2\n" + huge + wavelength_sweep(1.5, 0.1)))),
            "Si is only valid from 1.2 to 14 um, not at 0.1 um");
  // The run makes the same checks before any event of its own.
  const Log refused = run_job(job_of("modes_above = 3.5\n" + strip));
  EXPECT_EQ(refused.types(), std::vector<std::string>{"started"});
}

TEST(ModesJob, WindowEdgeIndexCountsBackgroundsOnly) {
  const RectSpec rects[] = {{"Si", {0, 0}, {0.5, 4}}};
  const auto structure = draw(stack::LayerStack::soi_220(), rects, {}, {}).value();
  const double si = std::sqrt(material::silicon().permittivity(1.55).value().real());
  const double sio2 = std::sqrt(material::silica().permittivity(1.55).value().real());
  // Above 0 only oxide backgrounds (the silicon shapes don't count); below
  // 0 the silicon substrate.
  EXPECT_EQ(window_edge_highest(structure, 1, 3.2, 1.55).value(), sio2);
  EXPECT_EQ(window_edge_highest(structure, -0.5, 3.2, 1.55).value(), si);
  EXPECT_FALSE(window_edge_highest(structure, 1, 3.2, 0));
}

TEST(ModesJob, OrderChunksAndRounding) {
  EXPECT_EQ(sweep_chunk(8, 1000), 8u);
  EXPECT_EQ(sweep_chunk(8, 2'000'000), 1u);
  EXPECT_EQ(sweep_chunk(1, 0), 1u);
  EXPECT_EQ(rounded_map_value(0.12345f), 0.123f);
  EXPECT_EQ(rounded_map_value(0.0005f), 0.001f);
  EXPECT_FALSE(std::signbit(rounded_map_value(-0.0004f)));
  EXPECT_EQ(rounded_map_value(-0.0004f), 0.0f);
  mode::vector::VectorMode a, b, c;
  a.k0 = b.k0 = c.k0 = 1;
  a.eigenvalue = 1.9 * 1.9;
  b.eigenvalue = 2.4 * 2.4;
  c.eigenvalue = 2.1 * 2.1;
  std::vector<mode::vector::VectorMode> modes{a, b, c, b};
  modes[3].hx = {1};  // the second 2.4, told apart
  std::ranges::stable_sort(modes, mode_before);
  EXPECT_NEAR(modes[0].effective_index().real(), 2.4, 1e-12);
  EXPECT_TRUE(modes[0].hx.empty());
  EXPECT_EQ(modes[1].hx.size(), 1u);
  EXPECT_NEAR(modes[2].effective_index().real(), 2.1, 1e-12);
  EXPECT_NEAR(modes[3].effective_index().real(), 1.9, 1e-12);
}

TEST(ModesJob, SweepPointsLoggedTheSameOnAnyPool) {
  const run::Job job = job_of(strip + "[task.sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 3\n");
  Log one, eight;
  pool::with_threads(1, [&] { one = run_job(job); });
  pool::with_threads(8, [&] { eight = run_job(job); });
  ASSERT_EQ(one.error, "ok");
  ASSERT_EQ(one.lines.size(), eight.lines.size());
  for (std::size_t k = 0; k + 1 < one.lines.size(); ++k) EXPECT_EQ(one.lines[k], eight.lines[k]);
  const auto types = one.types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_point"), 3);
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_shapes"), 0);
  std::vector<std::string> values;
  for (const std::string& line : one.lines) {
    if (line.find("\"sweep_point\"") != std::string::npos) values.push_back(line.substr(line.find("\"value\""), 12));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"\"value\":1.5,", "\"value\":1.55", "\"value\":1.6,"}));
}

// Takes over a run's sweeps: records the points one by one and requests the
// stop once point `after`'s events are in, so the next point meets it at a
// known place; keeps what each later point gave.
class StopAfterPoint : public run::Points {
 public:
  StopAfterPoint(std::uint64_t after, std::vector<std::string>& seen) : after_(after), seen_(seen) {}
  Status sweep(run::Run& run, const run::Stop& stop, std::uint64_t start, std::uint64_t end,
               const run::PointFn& point) override {
    for (std::uint64_t i = start; i < end; ++i) {
      auto events = point(i);
      if (!events) return std::unexpected(events.error());
      seen_.push_back(*events ? std::to_string((*events)->size()) + " events" : "nothing");
      if (!*events) continue;
      for (const Event& e : **events) {
        if (auto ok = run.record(e); !ok) return ok;
      }
      if (i == after_) stop.request();
    }
    return {};
  }

 private:
  std::uint64_t after_;
  std::vector<std::string>& seen_;
};

// A stop that arrives between sweep points: the points after it give
// nothing, their events never reach the log, and the run ends quietly with
// the reason.
TEST(ModesJob, StoppedSweepPointDropsItsEvents) {
  const run::Job job = job_of(strip + "[task.sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 3\n");
  std::vector<std::string> seen;
  run::Run run = run::Run::memory();
  run.set_points(std::make_unique<StopAfterPoint>(0, seen));
  ASSERT_EQ(message(execute(job, run, run::Stop::make(std::nullopt))), "ok");
  // Point 0: its sweep_point, two sweep_mode and two solve_error events.
  EXPECT_EQ(seen, (std::vector<std::string>{"5 events", "nothing", "nothing"}));
  Log log;
  log.lines = run.lines();
  const auto types = log.types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_point"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_mode"), 2);
  ASSERT_EQ(types.back(), "finished");
  EXPECT_NE(log.lines.back().find("\"stopped\":\"requested\""), std::string::npos) << log.lines.back();
  EXPECT_EQ(types[types.size() - 2], "solve_error");
}

// Evaluates the points one after the other and logs their events, noting
// how many polls of the stop came before and after each point.
class CountedPoints : public run::Points {
 public:
  struct Seen {
    std::size_t polls_before, polls_after;
    std::optional<std::size_t> events;
  };
  CountedPoints(const std::atomic<std::size_t>& polls, std::vector<Seen>& seen) : polls_(polls), seen_(seen) {}
  Status sweep(run::Run& run, const run::Stop&, std::uint64_t start, std::uint64_t end,
               const run::PointFn& point) override {
    for (std::uint64_t i = start; i < end; ++i) {
      const std::size_t before = polls_.load();
      auto events = point(i);
      if (!events) return std::unexpected(events.error());
      seen_.push_back({before, polls_.load(), *events ? std::optional((*events)->size()) : std::nullopt});
      if (!*events) continue;
      for (const Event& e : **events) {
        if (auto ok = run.record(e); !ok) return ok;
      }
    }
    return {};
  }

 private:
  const std::atomic<std::size_t>& polls_;
  std::vector<Seen>& seen_;
};

// A stop that arrives anywhere inside a sweep point (at its start, in its
// solve, between its solve and its modes, between two modes): the point
// gives nothing, none of its events reach the log, and the run ends quietly
// with the reason. A run that counts the polls of the stop finds those of
// point 0; each is then the one at which a further run requests the stop.
TEST(ModesJob, StopAnywhereInsideASweepPointDropsThePoint) {
  const run::Job job = job_of(strip + "[task.sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 2\n");
  pool::with_threads(1, [&] {
    std::atomic<std::size_t> polls{0};
    std::vector<CountedPoints::Seen> seen;
    run::Run counted = run::Run::memory();
    counted.set_points(std::make_unique<CountedPoints>(polls, seen));
    run::Stop counting = run::Stop::make(std::nullopt);
    counting.set_on_poll([&polls] { ++polls; });
    ASSERT_EQ(message(execute(job, counted, counting)), "ok");
    ASSERT_EQ(seen.size(), 2u);
    Log whole;
    whole.lines = counted.lines();
    const auto all = whole.types();
    const auto modes = static_cast<std::size_t>(std::count(all.begin(), all.end(), "sweep_mode")) / 2;
    ASSERT_GT(modes, 0u);
    ASSERT_EQ(seen[0].events, 1 + 2 * modes);
    // Its start, its solve's polls and one before each mode.
    ASSERT_GT(seen[0].polls_after, seen[0].polls_before + 1 + modes) << "the solve never looked at the stop";
    const std::size_t before_sweep =
        static_cast<std::size_t>(std::find(all.begin(), all.end(), "sweep_point") - all.begin());

    for (std::size_t at = seen[0].polls_before + 1; at <= seen[0].polls_after; ++at) {
      SCOPED_TRACE("stop at poll " + std::to_string(at));
      std::atomic<std::size_t> polls_again{0};
      std::vector<CountedPoints::Seen> seen_again;
      run::Run stopped = run::Run::memory();
      stopped.set_points(std::make_unique<CountedPoints>(polls_again, seen_again));
      run::Stop stop = run::Stop::make(std::nullopt);
      stop.set_on_poll([&] {
        if (++polls_again == at) stop.request();
      });
      ASSERT_EQ(message(execute(job, stopped, stop)), "ok");
      ASSERT_EQ(seen_again.size(), 2u);
      EXPECT_EQ(seen_again[0].polls_after, at) << "the point went on after the stop";
      EXPECT_FALSE(seen_again[0].events);
      EXPECT_FALSE(seen_again[1].events);
      // The lines before the sweep as in the unstopped run, then the end.
      const std::vector<std::string>& lines = stopped.lines();
      ASSERT_EQ(lines.size(), before_sweep + 1);
      for (std::size_t k = 0; k < before_sweep; ++k) {
        if (lines[k].find("\"seconds\"") == std::string::npos) {
          EXPECT_EQ(lines[k], whole.lines[k]) << k;
        }
      }
      EXPECT_NE(lines.back().find("\"type\":\"finished\""), std::string::npos) << lines.back();
      EXPECT_NE(lines.back().find("\"stopped\":\"requested\""), std::string::npos) << lines.back();
    }
  });
}

// A stop that arrives while the third of five modes is written: the run
// sees it before the fourth, keeps the three modes' events and writes no
// residuals and no sweep; it ends quietly with the reason. The run folder
// holds the job, meta.json and the whole lines of the log, nothing else.
TEST(ModesJob, StopBetweenModesKeepsTheModesWritten) {
  const std::string wide =
      "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1.5, 1.5]\nz_um = [1.5, 2.8]\n"
      "step_nm = 50\nmodes = 5\n[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [2, 4]\n"
      "[task.sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 2\n";
  const run::Job job = job_of(wide);
  const auto root = std::filesystem::temp_directory_path() / ("quarnelite-modes-stop-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  auto run = run::Run::create(root, job);
  ASSERT_TRUE(run) << run.error().message();
  const run::Stop stop = run::Stop::make(std::nullopt);
  run->set_on_line([&stop](std::string_view line) {
    if (line.find("\"label\":\"mode 3 of 5\"") != std::string_view::npos) stop.request();
  });
  ASSERT_EQ(message(execute(job, *run, stop)), "ok");
  const std::filesystem::path dir = run->dir();
  *run = run::Run::discarding();  // closes the log
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename());
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{"events.jsonl", "job.toml", "meta.json"}));
  Log log;
  std::ifstream in(dir / "events.jsonl");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(root);
  ASSERT_TRUE(text.ends_with('\n'));
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    log.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(log.types(), (std::vector<std::string>{"started", "scene", "permittivity", "solver", "mode", "mode_field",
                                                    "mode", "mode_field", "mode", "mode_field", "finished"}));
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string label = "\"label\":\"mode " + std::to_string(k + 1) + " of 5\"";
    EXPECT_NE(log.lines[4 + 2 * k].find(label), std::string::npos) << log.lines[4 + 2 * k];
    EXPECT_NE(log.lines[5 + 2 * k].find(label), std::string::npos) << log.lines[5 + 2 * k];
  }
  EXPECT_NE(log.lines.back().find("\"stopped\":\"requested\""), std::string::npos) << log.lines.back();
  // What was written is, line for line, what an unstopped run writes.
  const Log whole = run_job(job);
  ASSERT_EQ(whole.error, "ok");
  const auto all = whole.types();
  EXPECT_EQ(std::count(all.begin(), all.end(), "mode"), 5);
  EXPECT_EQ(std::count(all.begin(), all.end(), "sweep"), 1);
  for (std::size_t k = 0; k + 1 < log.lines.size(); ++k) EXPECT_EQ(log.lines[k], whole.lines[k]);
}

TEST(ModesJob, WidthSweepRedrawsEachPoint) {
  const Log log = run_job(job_of(strip + "[task.sweep]\nparameter = \"width\"\nfrom = 0.45\nto = 0.55\npoints = 2\n"));
  ASSERT_EQ(log.error, "ok");
  const auto types = log.types();
  const auto first_point = std::find(types.begin(), types.end(), "sweep_point");
  ASSERT_LT(first_point + 3, types.end());
  EXPECT_EQ(first_point[1], "sweep_shapes");
  EXPECT_EQ(first_point[2], "sweep_permittivity");
  EXPECT_EQ(first_point[3], "sweep_mode");
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_shapes"), 2);
  EXPECT_EQ(std::count(types.begin(), types.end(), "sweep_permittivity"), 2);
  // The wider guide holds the higher index.
  std::vector<double> first;
  for (const std::string& line : log.lines) {
    if (line.find("\"sweep_point\"") == std::string::npos) continue;
    const auto at = line.find("\"effective_indices\":[[") + 22;
    first.push_back(std::stod(line.substr(at)));
  }
  ASSERT_EQ(first.size(), 2u);
  EXPECT_LT(first[0], first[1]);
}

TEST(ModesJob, ParameterSweepRereadsTheShapes) {
  const std::string task =
      strip +
      "[[task.circle]]\nlayer = \"Si\"\ncenter = [\"cx\", \"0 um\"]\nradius = \"100 nm\"\n"
      "[task.parameters]\ncx = \"0.7 um\"\n"
      "[task.sweep]\nparameter = \"cx\"\nfrom = 0.6\nto = 0.8\npoints = 2\n";
  const Log log = run_job(job_of(task));
  ASSERT_EQ(log.error, "ok");
  std::vector<std::string> shapes, views;
  for (const std::string& line : log.lines) {
    if (line.find("\"sweep_shapes\"") != std::string::npos) shapes.push_back(line);
    if (line.find("\"sweep_permittivity\"") != std::string::npos) {
      views.push_back(line.substr(line.find("\"view\""), 40));
    }
  }
  ASSERT_EQ(shapes.size(), 2u);
  // The circle's outline reaches 0.6 + 0.1 at the first point, 0.8 + 0.1 at the second.
  EXPECT_NE(shapes[0].find("[0.7,"), std::string::npos);
  EXPECT_NE(shapes[1].find("[0.9,"), std::string::npos);
  EXPECT_EQ(views[0], views[1]);
  EXPECT_NE(views[0].find("cross-section at y = 0 um"), std::string::npos);
}

// A rectangle 10 um wide is close to the slab of its thickness.
TEST(ModesJob, WideRectangleApproachesTheSlab) {
  const double si = std::sqrt(material::silicon().permittivity(1.55).value().real());
  const double sio2 = std::sqrt(material::silica().permittivity(1.55).value().real());
  const auto slab = mode::slab::Slab::make(sio2, si, sio2, 0.22).value().modes(mode::Polarization::Te, units::Wavelength::um(1.55).value());
  ASSERT_FALSE(slab.empty());
  const std::string wide =
      "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-5.5, 5.5]\nz_um = [1.2, 3.0]\n"
      "step_nm = 20\nmodes = 1\n[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [10, 4]\n";
  const Log log = run_job(job_of(wide));
  ASSERT_EQ(log.error, "ok");
  const std::string& mode = log.lines.at(4);
  const double neff = std::stod(mode.substr(mode.find("\"effective_index\":[") + 19));
  const double te = std::stod(mode.substr(mode.find("\"te_fraction\":") + 14));
  EXPECT_NEAR(neff, slab[0].n_eff, 5e-3);
  EXPECT_GT(te, 0.95);
}

}  // namespace
}  // namespace quarnelite::job
