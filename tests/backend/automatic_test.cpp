/*
 * Tests the automatic backend choice. decide runs with no records, and choose runs over benchmark
 * records, the current thread count and free memory. Both the chosen backend and the exact reason
 * text are checked. record builds a passing fdfd2d measurement that each case then alters. The
 * last test checks how Quarnelite merges a dense kernel's name, version, licence and threading
 * into its own capabilities.
 */
#include "backend/automatic.hpp"

#include <gtest/gtest.h>

#include "backend/quarnelite.hpp"

namespace quarnelite::backend::automatic {
namespace {

// Names that count as available; a record for any other name (mumps below) is reported as
// unavailable.
const std::vector<std::string> both{"quarnelite", "eigen"};

// Defaults match `problem` (kind "fdfd2d", aperiodic), so a case only changes the field it is
// about.
Measured record(std::string backend, std::uint64_t unknowns, double seconds, std::uint64_t threads = 1) {
  Measured m;
  m.kind = "fdfd2d";
  m.backend = std::move(backend);
  m.unknowns = unknowns;
  m.seconds = seconds;
  m.threads = threads;
  m.aperiodic = true;
  return m;
}

const Problem problem{"fdfd2d", 1000, true};

TEST(Automatic, EmptyStateChoosesTheOwnSolver) {
  for (const Problem& p : {problem, Problem{"other", 7, false}}) {
    // Both problems, including one of another kind, get the same reason, so with no records at all
    // the own solver is chosen whatever the problem is.
    EXPECT_EQ(decide(p), Decision::own("no benchmark records on this machine"));
  }
}

TEST(Automatic, ReasonsWhenNothingBetterIsChosen) {
  auto kind = record("eigen", 1000, 1.0);
  kind.kind = "fdfd3d";
  auto flag = record("eigen", 1000, 1.0);
  flag.aperiodic = false;
  auto failed = record("eigen", 1000, 1.0);
  failed.failed = true;
  struct Case {
    const char* name;
    std::vector<Measured> records;
    std::string reason;
  } cases[] = {
      {"other kind and flag", {kind, flag}, "no benchmark records on this machine for this kind of problem"},
      {"all failed", {failed}, "no benchmark run of this kind of problem passed its check"},
      {"no own record of the size", {record("eigen", 1000, 1.0), record("quarnelite", 999, 2.0)},
       "no other backend was measured against quarnelite's own on this machine"},
      {"too far in size", {record("eigen", 4100, 1.0), record("quarnelite", 4100, 2.0)},
       "no other backend was measured against quarnelite's own on this machine"},
      {"unavailable", {record("mumps", 1000, 1.0), record("quarnelite", 1000, 2.0)},
       "no other backend was measured against quarnelite's own on this machine; mumps isn't available"},
      {"not 10% faster", {record("eigen", 1000, 1.0), record("quarnelite", 1000, 1.09)},
       "no backend was measured 10% faster on this machine (the best, eigen, 1.09 times at 1000 unknowns)"},
      {"zero seconds never compared", {record("eigen", 1000, 0.0), record("quarnelite", 1000, 1.0)},
       "no other backend was measured against quarnelite's own on this machine"},
  };
  // Every case runs with 8 threads and no memory figure. In "not 10% faster", 1.09 / 1.0 = 1.09 is
  // below 1.1, so quarnelite stays. Records at 4000 unknowns count for this 1000-unknown problem
  // (next test), but those at 4100 do not.
  for (const auto& c : cases) EXPECT_EQ(choose(problem, c.records, both, 8, std::nullopt).reason, c.reason) << c.name;
}

TEST(Automatic, PicksAFasterSolverWithItsFigures) {
  auto w = record("eigen", 4000, 1.0, 2);
  w.date = 0;
  const std::vector<Measured> records{w, record("quarnelite", 4000, 1.1, 2)};
  const Decision d = choose(problem, records, both, 2, std::nullopt);
  EXPECT_EQ(d.backend, "eigen");
  // 1.1 / 1.0 = 1.1 meets the 10% margin. Date 0 prints as the Unix epoch, 1970-01-01, and 86400 *
  // 365 seconds later is 1971-01-01; one thread is written "1 thread".
  EXPECT_EQ(d.reason, "1.1 times faster than quarnelite's own at 4000 unknowns on 2 threads on this machine, measured 1970-01-01");
  auto one = records;
  one[0].threads = one[1].threads = 1;
  one[0].unknowns = one[1].unknowns = 250;
  one[0].date = 86400 * 365;
  EXPECT_EQ(choose(problem, one, both, 1, std::nullopt).reason,
            "1.1 times faster than quarnelite's own at 250 unknowns on 1 thread on this machine, measured 1971-01-01");
}

TEST(Automatic, NearestThreadCountPrefersFewerOnTies) {
  // Records at 4 and 12 threads, 8 now: the 4-thread ones decide (eigen wins there).
  const std::vector<Measured> records{record("eigen", 1000, 1.0, 4), record("quarnelite", 1000, 2.0, 4),
                                      record("eigen", 1000, 3.0, 12), record("quarnelite", 1000, 1.0, 12)};
  // 8 threads is 4 away from both 4 and 12, and the tie goes to fewer threads. At 4 threads eigen
  // takes 1.0 s against 2.0 s; at 12 threads quarnelite would have won.
  EXPECT_EQ(choose(problem, records, both, 8, std::nullopt).backend, "eigen");
}

TEST(Automatic, MemoryRulesOutCandidates) {
  auto big = record("eigen", 1000, 1.0);
  big.memory = 5'000'000'000;
  const std::vector<Measured> records{big, record("quarnelite", 1000, 2.0)};
  // The last argument is free memory in bytes, shown as decimal GB: eigen's 5e9 does not fit in
  // 1e9, but with 6e9 free it is chosen.
  const Decision d = choose(problem, records, both, 1, 1'000'000'000);
  EXPECT_EQ(d, Decision::own("no faster backend fits the free memory; eigen would need about 5.0 GB of the 1.0 GB free"));
  EXPECT_EQ(choose(problem, records, both, 1, 6'000'000'000).backend, "eigen");
}

TEST(Automatic, FailedRunsOfASolverExcludeIt) {
  auto failed = record("eigen", 50, 1.0);
  failed.failed = true;
  // The failed eigen run is at 50 unknowns, far from this problem's size, yet it still rules eigen
  // out entirely.
  const std::vector<Measured> records{record("eigen", 1000, 1.0), record("quarnelite", 1000, 2.0), failed};
  EXPECT_EQ(choose(problem, records, both, 1, std::nullopt).reason,
            "no other backend was measured against quarnelite's own on this machine; eigen missed an accuracy check here");
}

TEST(Automatic, EqualSpeedupsAreTriedInNameOrder) {
  const std::vector<std::string> three{"quarnelite", "zeta", "alpha"};
  const std::vector<Measured> records{record("zeta", 1000, 1.0), record("alpha", 1000, 1.0), record("quarnelite", 1000, 2.0)};
  // zeta and alpha are both twice as fast; alpha wins by name order even though zeta is listed
  // first.
  EXPECT_EQ(choose(problem, records, three, 1, std::nullopt).backend, "alpha");
}

// A dense kernel that gives no free-memory figure and states its own threading, used to see what
// Quarnelite takes from it.
class Kernels final : public dense::DenseKernels {
 public:
  Capabilities description() const override {
    Capabilities c = Capabilities::make("k", "2", "MIT");
    c.threading = Threading::described("its own threads");
    return c;
  }
  std::optional<std::uint64_t> free_memory() const override { return std::nullopt; }
};

TEST(DenseKernels, CapabilitiesMergeNamesVersionsAndLicences) {
  const Capabilities c = Quarnelite(std::make_shared<Kernels>()).capabilities();
  EXPECT_EQ(c.name, "quarnelite-k");
  // Names are joined with '-', versions with "with", and licences with "; k:". The threading kind
  // comes from the kernel (Described), not the pool the own solver reports on its own.
  EXPECT_EQ(c.version, "0.5.3 with k 2");
  EXPECT_EQ(c.licence, "BSD-3-Clause; k: MIT");
  EXPECT_EQ(c.threading.kind, Threading::Kind::Described);
  EXPECT_EQ(c.flags, (std::array<bool, 4>{true, true, true, true}));
}

}  // namespace
}  // namespace quarnelite::backend::automatic
