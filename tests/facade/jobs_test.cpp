#include "facade/jobs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../support/error_reason.hpp"

namespace quarnelite::facade {
namespace {

const std::string structure_job =
    "name = \"s\"\n[task]\nkind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
    "x_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 100\n";

class FacadeJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarnelite-facade-jobs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

JobSource text(std::string job, std::string format = "toml") {
  return JobSource{JobSource::Text{std::move(job), std::move(format)}};
}

TEST_F(FacadeJobs, FormatNames) {
  for (const char* name : {"TOML", "toml", "Json", "yml", "YML", "yaml"}) {
    const std::string job = std::string(name).starts_with("J") ? R"({"name": "a"})" : "name: a";
    const auto loaded = text(std::string(name) == "TOML" || std::string(name) == "toml" ? "name = \"a\"" : job, name).load();
    EXPECT_TRUE(loaded) << name << ": " << loaded.error().message();
  }
  const auto refused = text("name = \"a\"", "tml").load();
  ASSERT_FALSE(refused);
  EXPECT_EQ(testing::reason(refused.error()), "job format | is \"toml\", \"json\" or \"yaml\", not \"tml\"");
  EXPECT_TRUE(check_job(text(structure_job)));
  EXPECT_FALSE(check_job(text("name = \"a\"\n[task]\nkind = \"structure\"\n")));
}

TEST_F(FacadeJobs, RunHandsBackSortedEvents) {
  const auto run = run_job(text(structure_job), dir_, run::Stop::make(std::nullopt));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->dir.parent_path(), dir_);
  EXPECT_TRUE(std::filesystem::exists(run->dir / "events.jsonl"));
  ASSERT_EQ(run->events.size(), 5u);
  EXPECT_EQ(run->events[0], R"({"job":"s","kind":"structure","type":"started"})");
  EXPECT_TRUE(run->events[4].starts_with(R"({"seconds":)")) << run->events[4];
  EXPECT_TRUE(run->events[4].ends_with(R"(,"stopped":null,"type":"finished"})")) << run->events[4];
  EXPECT_TRUE(run->events[1].starts_with(R"({"cladding":{"eps":)")) << run->events[1].substr(0, 80);
  EXPECT_FALSE(run->stopped);
}

TEST_F(FacadeJobs, DeadlinesOfTheCallerAndTheJob) {
  // The caller's deadline has passed: the run stops in its top view, after the scene.
  const run::Stop late(std::make_shared<std::atomic<bool>>(false), std::chrono::steady_clock::now());
  const auto by_caller = run_job(text(structure_job), dir_, late);
  ASSERT_TRUE(by_caller) << by_caller.error().message();
  EXPECT_EQ(by_caller->stopped, "timeout");
  EXPECT_EQ(by_caller->events.size(), 3u);

  // The job's own limit, far shorter than the caller's.
  const auto by_job = run_job(text("timeout_minutes = 1e-12\n" + structure_job), dir_,
                              run::Stop::make(std::chrono::hours(1)));
  ASSERT_TRUE(by_job) << by_job.error().message();
  EXPECT_EQ(by_job->stopped, "timeout");

  // A flag set by the caller reaches the run, and cuts the reading back.
  const run::Stop requested = run::Stop::make(std::nullopt);
  requested.request();
  const auto stopped = run_job(text("timeout_minutes = 1e-12\n" + structure_job), dir_, requested);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->stopped, "requested");
  EXPECT_TRUE(stopped->events.empty());
  EXPECT_TRUE(std::filesystem::file_size(stopped->dir / "events.jsonl") > 0);

  // A limit beyond the clock is no deadline.
  const auto huge = run_job(text("timeout_minutes = 1e300\n" + structure_job), dir_, run::Stop::make(std::nullopt));
  ASSERT_TRUE(huge);
  EXPECT_FALSE(huge->stopped);
}

// A deadline that passes while a finished run's log is read back cuts
// nothing: every event comes back, and the run's own "finished" says it did
// not stop. A first run counts the polls of the stop; a log shorter than one
// block is read back with the last two (before the block and at the end), so
// the second run's hook holds the poll before the last until its deadline.
TEST_F(FacadeJobs, ADeadlineWhileTheLogIsReadBackCutsNothing) {
  std::string job = structure_job;
  job.replace(job.find("step_nm = 100"), 13, "step_nm = 500");
  std::atomic<int> polls{0};
  run::Stop counting = run::Stop::make(std::nullopt);
  counting.set_on_poll([&polls] { ++polls; });
  const auto counted = run_job(text(job), dir_, counting);
  ASSERT_TRUE(counted);
  ASSERT_LT(std::filesystem::file_size(counted->dir / "events.jsonl"), 8192u);
  const int first_replay_poll = polls.load() - 1;
  ASSERT_GT(first_replay_poll, 1);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  run::Stop stop(std::make_shared<std::atomic<bool>>(false), deadline);
  std::atomic<int> seen{0};
  std::atomic<bool> late{false};  // the deadline had passed before the replay
  stop.set_on_poll([&] {
    if (++seen != first_replay_poll) return;
    late = std::chrono::steady_clock::now() >= deadline;
    std::this_thread::sleep_until(deadline);
  });
  const auto run = run_job(text(job), dir_, stop);
  ASSERT_TRUE(run) << run.error().message();
  if (late) GTEST_SKIP() << "the machine took longer than the deadline to run the job";
  std::ifstream log(run->dir / "events.jsonl");
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(run->events.size(), lines);
  ASSERT_FALSE(run->events.empty());
  EXPECT_TRUE(run->events.back().ends_with(R"(,"stopped":null,"type":"finished"})")) << run->events.back().substr(0, 80);
  EXPECT_FALSE(run->stopped);
}

TEST_F(FacadeJobs, AFailingJobLeavesItsFolder) {
  const auto failed = run_job(text(structure_job + "[[task.rect]]\nlayer = \"core\"\ncenter_um = [0, 0]\nsize_um = [1, 1]\n"),
                              dir_, run::Stop::make(std::nullopt));
  ASSERT_FALSE(failed);
  EXPECT_EQ(testing::reason(failed.error()), "structure | the stack has no layer core");
  ASSERT_TRUE(std::filesystem::exists(dir_));
  const auto folder = std::filesystem::directory_iterator(dir_)->path();
  std::ifstream log(folder / "events.jsonl");
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, R"({"type":"started","job":"s","kind":"structure"})");
  EXPECT_FALSE(std::getline(log, line));
}

}  // namespace
}  // namespace quarnelite::facade
