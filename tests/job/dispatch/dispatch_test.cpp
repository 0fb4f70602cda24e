#include "job/dispatch/dispatch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../support/error_reason.hpp"
#include "job/checks.hpp"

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
