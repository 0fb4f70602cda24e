#pragma once
// What the direct-solver choice "auto" means for one problem. Decisions rest
// on benchmark records (measurements of registered solvers on this machine)
// held in a process-wide state, created empty, with an optional per-thread
// override. Nothing in the library adds records, so every decision is the own
// solver ("no benchmark records on this machine"); `choose` compares records
// when there are some. (`auto` is a C++ keyword: the module is `automatic`.)
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/dense.hpp"

namespace quarnelite::backend::automatic {

// What the caller says about its linear system.
struct Problem {
  std::string kind;  // "fdfd2d" for the 2-D frequency-domain solver
  std::uint64_t unknowns = 0;
  bool aperiodic = false;  // no Bloch-periodic axis
};

// One benchmark record.
struct Measured {
  std::optional<std::uint64_t> memory;  // bytes, where known
  std::string kind;
  std::string backend;
  std::uint64_t unknowns = 0;
  std::uint64_t threads = 0;
  double seconds = 0.0;
  std::uint64_t date = 0;  // seconds since 1970-01-01 UTC
  bool aperiodic = false;
  bool failed = false;  // missed its accuracy check
};

struct State {
  std::shared_ptr<const std::vector<Measured>> records = std::make_shared<const std::vector<Measured>>();
  std::shared_ptr<const dense::DenseKernels> kernels;
};

struct Decision {
  std::string backend;  // a registered name
  std::string reason;
  static Decision own(std::string reason) { return {"quarnelite", std::move(reason)}; }
  bool operator==(const Decision&) const = default;
};

struct Candidate {
  const Measured* record;  // the best record of one other solver
  double speedup;          // own seconds / record seconds
};

// This thread's override, taking the place of the global state when set.
std::optional<State>& thread_override();

// The state in force on this thread (sharing records and kernels).
State current();

// The decision for a problem; never fails.
Decision decide(const Problem& problem);

// The comparison of records: relevant records (same kind and aperiodic flag),
// the recorded thread count nearest to `threads` (ties: fewer), sizes within
// a factor of 4 with an own record of the same size, speed-ups of at least
// 1.1, and, when `free` is known, the estimated memory need.
Decision choose(const Problem& problem, std::span<const Measured> records, std::span<const std::string> available,
                std::uint64_t threads, std::optional<std::uint64_t> free);

}  // namespace quarnelite::backend::automatic
