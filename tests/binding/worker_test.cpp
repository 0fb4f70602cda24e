/*
 * Tests run_worker, which runs work on its own thread with a Stop handle while the calling thread
 * runs a check repeatedly. The cases cover a plain result, a check that requests the stop, a
 * deadline, a check that fires as the work finishes, a panic resumed after the join, a thread that
 * cannot start, a check that throws, and many concurrent callers. polling is work that returns the
 * stop reason's text, or "finished" if its time runs out.
 */
#include "worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace quarnelite::python {
namespace {

using namespace std::chrono_literals;

// Work that polls its stop handle every millisecond for at most `limit` and
// says why it ended.
auto polling(std::chrono::milliseconds limit) {
  return [limit](const run::Stop& stop) -> std::string {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // It ends as soon as any stop reason is set and returns that reason's text.
      if (const auto reason = stop.reason()) return std::string(run::stop_text(*reason));
      std::this_thread::sleep_for(1ms);
    }
    return "finished";
  };
}

TEST(Worker, ReturnsTheResultAndChecksWhileWaiting) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  int checks = 0;
  // No deadline, and the check never fires, so the work runs its full 180 ms.
  const std::string why = run_worker(stop, polling(180ms), [&] {
    ++checks;
    return false;
  });
  EXPECT_EQ(why, "finished");
  EXPECT_GE(checks, 1);  // about one per 50 ms step while the work ran
  EXPECT_FALSE(stop.reason().has_value());
}

TEST(Worker, ACheckThatFiresRequestsTheStopOnce) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  int checks = 0;
  const std::string why = run_worker(stop, polling(10s), [&] { return ++checks == 2; });
  EXPECT_EQ(why, "requested");
  // The check fires on its second call; the work sees Requested and returns "requested", and no
  // further check runs after that.
  EXPECT_EQ(checks, 2);
}

TEST(Worker, ADeadlineStopsTheWorkWithoutAnyCheck) {
  const run::Stop stop = run::Stop::make(60ms);
  // The 60 ms deadline comes from Stop::make; the work sees it and returns "timeout".
  EXPECT_EQ(run_worker(stop, polling(10s), [] { return false; }), "timeout");
}

// The caller's slot wins over a result: the check fires while the work is
// finishing on its own (it ignores the stop); the result still comes back,
// with the stop requested, for the caller to drop.
TEST(Worker, ACheckThatFiresAsTheWorkFinishesIsStillHonoured) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  std::atomic<bool> fired{false};
  const std::string why = run_worker(
      stop,
      [&](const run::Stop&) {
        while (!fired) std::this_thread::sleep_for(1ms);
        return std::string("finished");
      },
      [&] {
        fired = true;
        return true;
      });
  EXPECT_EQ(why, "finished");
  EXPECT_TRUE(fired);
  EXPECT_EQ(stop.reason(), run::StopReason::Requested);
}

TEST(Worker, APanicOfTheWorkIsResumedAfterTheJoinWithoutStopping) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  std::atomic<bool> ended{false};
  try {
    run_worker(
        stop,
        [&](const run::Stop&) -> int {
          std::this_thread::sleep_for(60ms);
          ended = true;
          // Panics after 60 ms; a panic does not request the stop.
          panic("broken invariant");
        },
        [] { return false; });
    FAIL() << "no panic";
  } catch (const Panic& e) {
    EXPECT_STREQ(e.what(), "broken invariant");
  }
  // ended is true, which shows run_worker joined the thread before the panic reached the caller.
  EXPECT_TRUE(ended);  // joined before the panic went on
  EXPECT_FALSE(stop.reason().has_value());
}

TEST(Worker, AThreadThatCannotStartIsAPanicAndNothingRuns) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  bool ran = false, checked = false;
  // Replaces the thread start; it throws the same system_error a std::thread constructor raises
  // when no thread can be created.
  auto cannot_start = [](auto&&) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category(), "no more threads");
  };
  try {
    run_worker(
        stop,
        [&](const run::Stop&) {
          ran = true;
          return 0;
        },
        [&] {
          checked = true;
          return false;
        },
        cannot_start);
    FAIL() << "no panic";
  } catch (const Panic& e) {
    // rfind(..., 0) == 0 tests that the message starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("can't start the worker thread: no more threads", 0), 0u) << e.what();
  }
  // Neither the work nor the check ran.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(checked);
}

TEST(Worker, AFailingCheckStopsAndJoinsTheWorkBeforeItPropagates) {
  const run::Stop stop = run::Stop::make(std::nullopt);
  std::atomic<bool> ended{false};
  EXPECT_THROW(run_worker(
                   stop,
                   [&](const run::Stop& s) {
                     const std::string why = polling(10s)(s);
                     ended = true;
                     return why;
                   },
                   []() -> bool { throw std::runtime_error("check failed"); }),
               std::runtime_error);
  // ended is set only after the work returns, so the join happened before the exception
  // propagated.
  EXPECT_TRUE(ended);
  EXPECT_EQ(stop.reason(), run::StopReason::Requested);
}

TEST(Worker, ManyCallsAtOnceGetTheirOwnOutcomes) {
  constexpr int calls = 32;
  std::vector<std::string> got(calls);
  std::vector<std::thread> callers;
  for (int i = 0; i < calls; ++i)
    callers.emplace_back([&, i] {
      // Thirds: a deadline, a check that fires, neither.
      const run::Stop stop = run::Stop::make(i % 3 == 0 ? std::optional<std::chrono::nanoseconds>(20ms) : std::nullopt);
      int checks = 0;
      // Each caller has its own Stop and checks counter; the 10 s polls end only through a stop.
      got[i] = run_worker(stop, polling(i % 3 == 2 ? 30ms : 10s), [&] { return i % 3 == 1 && ++checks == 1; });
    });
  for (auto& caller : callers) caller.join();
  const std::string expected[] = {"timeout", "requested", "finished"};
  // expected is indexed by i % 3 in the same order as the cases above.
  for (int i = 0; i < calls; ++i) EXPECT_EQ(got[i], expected[i % 3]) << i;
}

}  // namespace
}  // namespace quarnelite::python
