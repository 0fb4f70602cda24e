#include "job/dispatch/dispatch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../support/error_reason.hpp"
#include "job/checks.hpp"
#include "pool/pool.hpp"

namespace quarnelite::job {
namespace {

const std::string structure_task =
    "stack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 50\n";

run::Job job_of(const std::string& task, const std::string& solver = "") {
  const std::string head = "name = \"j\"\n" + (solver.empty() ? "" : "[solver]\ndirect = \"" + solver + "\"\n");
  auto job = run::Job::parse_as(head + "[task]\n" + task, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  return job ? *job : run::Job{};
}

struct Outcome {
  std::vector<std::string> types;  // of the recorded events, in order
  std::string error;               // "ok" or the error's reason
  std::string last;                // the last line
};

Outcome execute_into_memory(const run::Job& job, const run::Stop& stop) {
  run::Run run = run::Run::memory();
  const Status status = execute(job, run, stop);
  Outcome out{{}, status ? "ok" : testing::reason(status.error()), ""};
  for (const std::string& line : run.lines()) {
    const auto start = line.find(":\"") + 2;
    out.types.push_back(line.substr(start, line.find('"', start) - start));
  }
  if (!run.lines().empty()) out.last = run.lines().back();
  return out;
}

std::string task_reason(const std::string& message) { return testing::reason(task_error(message)); }

TEST(JobDispatch, LogSequences) {
  const run::Stop free = run::Stop::make(std::nullopt);
  struct Case {
    run::Job job;
    std::vector<std::string> types;
    std::string error;
  };
  const std::vector<std::string> whole{"started", "scene", "permittivity", "permittivity", "finished"};
  const Case cases[] = {
      {job_of("kind = \"structure\"\n" + structure_task), whole, "ok"},
      {job_of(structure_task), {}, task_reason("needs a kind, e.g. kind = \"structure\"")},
      {job_of("kind = 3\n" + structure_task), {}, task_reason("needs a kind, e.g. kind = \"structure\"")},
      {job_of("kind = \"Structure\"\n" + structure_task), {"started"}, task_reason("unknown kind \"Structure\"")},
      {job_of("kind = \"structure\"\n" + structure_task, "quarnelite"),
       {},
       task_reason("[solver] direct = \"quarnelite\" is for fdfd jobs: a structure job has no direct solve to give a "
                   "backend")},
      {job_of("kind = \"modes\"\n", "quarnelite"),
       {},
       task_reason("[solver] direct = \"quarnelite\" is for fdfd jobs: a modes job has no direct solve to give a "
                   "backend")},
      {job_of("kind = \"structure\"\n" + structure_task, "nope"),
       {},
       "backend | no direct solver is registered as \"nope\": there are auto, quarnelite, eigen"},
      {job_of("kind = \"structure\"\nstack = \"soi\"\n"), {"started"}, task_reason("missing field `wavelength_um`\n")},
  };
  for (const Case& c : cases) {
    const Outcome out = execute_into_memory(c.job, free);
    EXPECT_EQ(out.types, c.types) << c.error;
    EXPECT_EQ(out.error, c.error);
  }
  // The solver choice passes on an fdfd job, which then fails reading its task.
  const Outcome fdfd = execute_into_memory(job_of("kind = \"fdfd\"\n", "quarnelite"), free);
  EXPECT_EQ(fdfd.types, std::vector<std::string>{"started"});
  EXPECT_EQ(fdfd.error, task_reason("missing field `stack`\n"));
  for (const char* kind : {"modes", "fdfd"}) {
    EXPECT_EQ(testing::reason(check(job_of(std::string("kind = \"") + kind + "\"\n")).error()),
              task_reason("missing field `stack`\n"));
  }
  // An fdtd job is checked by its own planner.
  EXPECT_EQ(testing::reason(check(job_of("kind = \"fdtd\"\n")).error()), task_reason("missing field `stack`\n"));
}

TEST(JobDispatch, FinishedNamesTheStop) {
  const run::Job job = job_of("kind = \"structure\"\n" + structure_task);
  const Outcome free = execute_into_memory(job, run::Stop::make(std::nullopt));
  EXPECT_TRUE(free.last.starts_with(R"({"type":"finished","stopped":null,"seconds":)")) << free.last;

  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const run::Stop late(std::make_shared<std::atomic<bool>>(false), past);
  const Outcome timed_out = execute_into_memory(job, late);
  EXPECT_EQ(timed_out.types, (std::vector<std::string>{"started", "scene", "finished"}));
  EXPECT_TRUE(timed_out.last.starts_with(R"({"type":"finished","stopped":"timeout",)")) << timed_out.last;
  EXPECT_EQ(reason(late), "timeout");

  const run::Stop both(std::make_shared<std::atomic<bool>>(true), past);
  const Outcome requested = execute_into_memory(job, both);
  EXPECT_TRUE(requested.last.starts_with(R"({"type":"finished","stopped":"requested",)")) << requested.last;
  EXPECT_EQ(reason(both), "requested");
  EXPECT_EQ(reason(run::Stop::make(std::nullopt)), std::nullopt);

  // A failing kind writes no "finished".
  const Outcome failed = execute_into_memory(job_of("kind = \"structure\"\n" + structure_task + "[[task.rect]]\n"
                                                    "layer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [0, 1]\n"),
                                             run::Stop::make(std::nullopt));
  EXPECT_EQ(failed.types, std::vector<std::string>{"started"});
}

// What a run wrote, and how often its stop was polled.
struct Traced {
  std::vector<std::string> lines;
  std::size_t polls = 0;
};

// Runs `job` into memory on one thread, so that the polls come in one order,
// and requests the stop at poll `at` (0: never) or as the line `at_line` is
// recorded (empty: never).
Traced traced(const run::Job& job, run::Stop stop, std::size_t at, const std::string& at_line) {
  std::atomic<std::size_t> polls{0};
  stop.set_on_poll([&] {
    if (++polls == at) stop.request();
  });
  run::Run run = run::Run::memory();
  run.set_on_line([&](std::string_view line) {
    if (!at_line.empty() && line == at_line) stop.request();
  });
  Status status;
  pool::with_threads(1, [&] { status = execute(job, run, stop); });
  EXPECT_TRUE(status) << status.error().message();
  return Traced{run.lines(), polls.load()};
}

bool of_type(const std::string& line, std::string_view type) {
  return line.starts_with("{\"type\":\"" + std::string(type) + "\"");
}

// The lines that don't depend on the wall clock: an fdtd run paces its
// frames, progress reports and provisional spectra by it, and "finished"
// tells the seconds.
std::vector<std::string> clock_free(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (of_type(line, "fdtd_frame") || of_type(line, "fdtd_progress") || of_type(line, "finished")) continue;
    if (of_type(line, "fdtd_spectrum") && line.find("\"last\":false") != std::string::npos) continue;
    out.push_back(line);
  }
  return out;
}

// The step of the last progress report (an fdtd run reports the step it
// ended at), or "" without one.
std::string last_step(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!of_type(*line, "fdtd_progress")) continue;
    const std::size_t step = line->find("\"step\":");
    return line->substr(step, line->find(',', step) - step);
  }
  return "";
}

// The "stopped" member of the last line, which is "finished": null or the
// quoted reason.
std::string stopped_of(const std::vector<std::string>& lines) {
  const std::string head = R"({"type":"finished","stopped":)";
  if (lines.empty() || !lines.back().starts_with(head)) return "no finished line";
  const std::string& last = lines.back();
  return last.substr(head.size(), last.find(",\"seconds\"") - head.size());
}

// "finished" names a stop only where a poll cut the job's work. A stop that
// arrives as the kind records its last event, after its last poll, leaves
// every event and the natural end, and the run says it did not stop,
// whatever the handle reads by then; one that a poll sees (the first, a
// middle and the last poll; a deadline already passed) ends the work there
// and names its reason. The job's polls are all there is: none follows the
// one that cut the work, nor the kind's return.
TEST(JobDispatch, FinishedNamesOnlyAStopThatCutTheWork) {
  struct Kind {
    const char* name;
    std::string task;
  };
  const Kind kinds[] = {
      {"structure", "kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
                    "x_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 100\n"},
      {"modes", "kind = \"modes\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\n"
                "z_um = [1.5, 2.8]\nstep_nm = 50\n[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\n"
                "size_um = [0.5, 4]\n"},
      {"fdfd", "kind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1.5, 1.5]\n"
               "y_um = [-1.5, 1.5]\nstep_nm = 100\npml_cells = 5\n[[task.rect]]\nlayer = \"Si\"\n"
               "center_um = [0, 0]\nsize_um = [4, 0.5]\n[[task.port]]\nx_um = -0.75\nside = \"left\"\n"
               "[[task.port]]\nx_um = 0.75\nside = \"right\"\n"},
      {"fdtd", "kind = \"fdtd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\ndimensions = 3\n"
               "x_um = [0, 2]\ny_um = [-0.6, 0.6]\nstep_nm = 100\n[task.boundaries]\nx = \"wall\"\ny = \"wall\"\n"
               "z = \"wall\"\n[task.stop]\nuntil = \"time\"\ntime_um = 5\n[[task.source]]\ntype = \"dipole\"\n"
               "position_um = [0.6, 0, 2.11]\ncomponent = \"Ey\"\n[[task.monitor]]\ntype = \"field\"\n"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const run::Job job = job_of(kind.task);
    const Traced whole = traced(job, run::Stop::make(std::nullopt), 0, "");
    ASSERT_GE(whole.lines.size(), 4u);
    ASSERT_EQ(stopped_of(whole.lines), "null");
    ASSERT_GT(whole.polls, 2u);

    const Traced late = traced(job, run::Stop::make(std::nullopt), 0, whole.lines[whole.lines.size() - 2]);
    EXPECT_EQ(stopped_of(late.lines), "null");
    EXPECT_EQ(clock_free(late.lines), clock_free(whole.lines));
    EXPECT_EQ(last_step(late.lines), last_step(whole.lines));
    EXPECT_EQ(late.polls, whole.polls);

    struct Row {
      const char* what;
      run::Stop stop;
      std::size_t at;
      std::string stopped;
    };
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const Row rows[] = {
        {"first poll", run::Stop::make(std::nullopt), 1, R"("requested")"},
        {"middle poll", run::Stop::make(std::nullopt), whole.polls / 2, R"("requested")"},
        {"last poll", run::Stop::make(std::nullopt), whole.polls, R"("requested")"},
        {"deadline passed", run::Stop(std::make_shared<std::atomic<bool>>(false), past), 0, R"("timeout")"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      const Traced cut = traced(job, row.stop, row.at, "");
      EXPECT_EQ(stopped_of(cut.lines), row.stopped);
      EXPECT_EQ(cut.polls, std::max<std::size_t>(row.at, 1)) << "polled on after the stop";
      // An fdtd run cut at its last step records the same maps: its
      // progress tells the step it ended at.
      EXPECT_NE(std::pair(clock_free(cut.lines), last_step(cut.lines)),
                std::pair(clock_free(whole.lines), last_step(whole.lines)))
          << "the stop cut nothing";
    }
  }
}

TEST(JobDispatch, CheckWritesNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("quarnelite-check-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_TRUE(check(job_of("kind = \"structure\"\n" + structure_task)));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);

  const std::pair<std::string, std::string> refused[] = {
      {"kind = \"structure\"\n" + structure_task + "z_um = [0, 3]\n" + "[[task.rect]]\nlayer = \"Si\"\n"
       "center_um = [0, 0]\nsize_um = [1, 1]\n",
       "ok"},
      {"kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"core\"\nx_um = [-1, 1]\n"
       "y_um = [-1, 1]\nz_um = [0, 3]\nstep_nm = 50\n",
       task_reason("the stack has no layer core")},
      {"kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"core\"\nx_um = [-1, 1]\n"
       "y_um = [-1, 1]\nstep_nm = 50\n",
       task_reason("the stack has no layer core")},
      {"kind = \"structure\"\nstack = \"soi\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\n"
       "y_um = [-1, 1]\nstep_nm = 50\n",
       task_reason("stack \"soi\" needs core_nm and bottom_oxide_um")},
      {"kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 0\nlayer = \"Si\"\nx_um = [-1, 1]\n"
       "y_um = [-1, 1]\nstep_nm = 50\n",
       "wavelength | must be positive and finite, got 0 um"},
  };
  for (const auto& [task, expected] : refused) {
    const Status status = check(job_of(task));
    EXPECT_EQ(status ? "ok" : testing::reason(status.error()), expected) << task;
  }
  const Status outside = check(job_of("kind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 50\nlayer = \"Si\"\n"
                                      "x_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 50\n"));
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().is<error::OutsideValidity>());
}

}  // namespace
}  // namespace quarnelite::job

namespace quarnelite::job {
namespace {

// Inputs that once crashed a reader or the check (scripts/fuzz-jobs): the
// first byte picks the format. Each must be read or refused, never crash.
TEST(JobDispatch, FuzzRegressionCases) {
  const char* source = std::getenv("QUARNELITE_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "QUARNELITE_SOURCE_DIR is not set";
  const run::Format formats[] = {run::Format::Toml, run::Format::Json, run::Format::Yaml};
  std::size_t cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) / "tests/job/fuzz_cases")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    ++cases;
    const auto job = run::Job::parse_as(std::string_view(bytes).substr(1), formats[static_cast<unsigned char>(bytes[0]) % 3]);
    if (job) (void)check(*job);
  }
  EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace quarnelite::job
