/*
 * Decides which direct solver "auto" picks by comparing benchmark records of other backends
 * against the own solver's. current() copies the process-wide state, or this thread's override,
 * sharing its record and kernel pointers. decide() adds the available backend names, the pool's
 * thread count and the kernels' free memory, then hands all of it to choose(). choose() narrows
 * the records step by step (kind, thread count, size, pairing with an own record) and ranks the
 * speed-ups. It then checks an estimated memory need and returns a backend with a reason that
 * carries every note gathered on the way.
 */
#include "backend/automatic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <shared_mutex>

#include "backend/registry.hpp"
#include "pool/pool.hpp"

namespace quarnelite::backend::automatic {
namespace {

// Backend name of the own solver in records and in the available list; choose compares record
// names to it exactly.
constexpr const char* own_name = "quarnelite";
// Bound on size_distance: a record qualifies when its unknowns lie within a factor of 4 of the
// problem's, e.g. n = 1000 keeps 3000 (ln 3 ≈ 1.10) and drops 5000 (ln 5 ≈ 1.61).
constexpr double near_enough = 1.3862943611198906;  // ln 4
// Minimum speed-up for another backend to win; the refusal message in choose states it as 10%
// through a separate literal.
constexpr double threshold = 1.1;

// Process-wide state behind a reader-writer lock; current() reads it under a shared lock.
struct Global {
  std::shared_mutex lock;
  State state;
};

Global& global() {
  static Global g;  // created once, empty, never written
  return g;
}

// Absolute log-ratio of the two sizes, each clamped to at least 1 so a zero count never reaches a
// division or log of zero.
double size_distance(std::uint64_t unknowns, std::uint64_t n) {
  return std::abs(std::log(double(std::max<std::uint64_t>(unknowns, 1)) / double(std::max<std::uint64_t>(n, 1))));
}

// Whole days since the epoch, with the leftover seconds dropped, converted with chrono's civil
// calendar and printed as zero-padded year-month-day.
std::string date_of(std::uint64_t seconds) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{static_cast<long long>(seconds / 86400)}}};
  return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

// Reason first, then each note after "; ", in the order the notes were pushed.
std::string joined(const std::string& reason, const std::vector<std::string>& notes) {
  std::string out = reason;
  for (const std::string& note : notes) out += "; " + note;
  return out;
}

}  // namespace

// Function-local thread_local, so each thread starts with no override and setting it affects only
// that thread.
std::optional<State>& thread_override() {
  thread_local std::optional<State> state;
  return state;
}

// Returns a copy: the per-thread override needs no lock, while the global is copied under a shared
// lock so both shared pointers are read together.
State current() {
  if (const auto& o = thread_override()) return *o;
  Global& g = global();
  std::shared_lock guard(g.lock);
  return g.state;
}

Decision decide(const Problem& problem) {
  const State s = current();
  // An empty record list decides before the registry is consulted.
  if (s.records->empty()) return Decision::own("no benchmark records on this machine");
  std::vector<std::string> available;
  // When direct_solvers() tests false, only the own name counts as available, so no other backend
  // can be picked.
  if (auto listed = direct_solvers()) {
    for (const Listed& l : *listed) {
      if (l.available()) available.push_back(l.name);
    }
  } else {
    available = {own_name};
  }
  std::optional<std::uint64_t> free;
  // Free memory is known only with kernels; without it choose skips its memory check.
  if (s.kernels) free = s.kernels->free_memory();
  return choose(problem, *s.records, available, pool::threads(), free);
}

Decision choose(const Problem& problem, std::span<const Measured> records, std::span<const std::string> available,
                std::uint64_t threads, std::optional<std::uint64_t> free) {
  const std::uint64_t n = problem.unknowns;
  std::vector<const Measured*> relevant;
  for (const Measured& r : records) {
    // Records of another kind or periodicity never count, not even for the failure checks below.
    if (r.kind == problem.kind && r.aperiodic == problem.aperiodic) relevant.push_back(&r);
  }
  if (relevant.empty()) return Decision::own("no benchmark records on this machine for this kind of problem");
  // Past this point at least one relevant record passed, which guarantees that t below gets a
  // value before it is dereferenced.
  if (std::all_of(relevant.begin(), relevant.end(), [](const Measured* r) { return r->failed; })) {
    return Decision::own("no benchmark run of this kind of problem passed its check");
  }
  std::optional<std::uint64_t> t;
  // Picks the recorded thread count nearest the pool's, ties going to fewer: with 6 threads and
  // records at 4 and 8 (both 2 away), 4 wins. Failed records don't take part.
  for (const Measured* r : relevant) {
    if (r->failed) continue;
    const auto distance = [&](std::uint64_t x) { return x > threads ? x - threads : threads - x; };
    if (!t || distance(r->threads) < distance(*t) || (distance(r->threads) == distance(*t) && r->threads < *t)) {
      t = r->threads;
    }
  }
  // Only records at that one thread count with positive, finite times are compared further.
  std::vector<const Measured*> usable;
  for (const Measured* r : relevant) {
    if (!r->failed && r->threads == *t && r->seconds > 0.0 && std::isfinite(r->seconds)) usable.push_back(r);
  }
  std::vector<std::string> others;
  for (const Measured* r : usable) {
    if (r->backend != own_name) others.push_back(r->backend);
  }
  // Sorted, deduplicated names make the candidate order, and so the notes, deterministic.
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  std::vector<std::string> notes;
  std::vector<Candidate> candidates;
  for (const std::string& name : others) {
    if (std::find(available.begin(), available.end(), name) == available.end()) {
      notes.push_back(fmt::format("{} isn't available", name));
      continue;
    }
    // One failed relevant record of a backend, at any size or thread count, rules that backend
    // out.
    if (std::any_of(relevant.begin(), relevant.end(), [&](const Measured* r) { return r->backend == name && r->failed; })) {
      notes.push_back(fmt::format("{} missed an accuracy check here", name));
      continue;
    }
    const Measured* best = nullptr;
    for (const Measured* r : usable) {
      // For each backend, keeps the usable record nearest in size to the problem, provided an own
      // record exists at exactly the same size; ties on size go to the faster record.
      if (r->backend != name || size_distance(r->unknowns, n) > near_enough) continue;
      const bool paired = std::any_of(usable.begin(), usable.end(), [&](const Measured* o) {
        return o->backend == own_name && o->unknowns == r->unknowns;
      });
      if (!paired) continue;
      if (!best) {
        best = r;
        continue;
      }
      const double a = size_distance(r->unknowns, n), b = size_distance(best->unknowns, n);
      if (a < b || (a == b && r->seconds < best->seconds)) best = r;
    }
    if (!best) continue;
    // own becomes the fastest own time at best's size, and the pairing test above ensures one
    // exists. Speed-up example: own 2.0 s against 1.6 s gives 1.25.
    double own = 0.0;
    bool first = true;
    for (const Measured* o : usable) {
      if (o->backend == own_name && o->unknowns == best->unknowns && (first || o->seconds < own)) {
        own = o->seconds;
        first = false;
      }
    }
    candidates.push_back({best, own / best->seconds});
  }
  // Highest speed-up first, ties broken by backend name; strong_order gives a total order over
  // doubles.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const auto o = std::strong_order(b.speedup, a.speedup);  // largest first
    if (o != 0) return o < 0;
    return a.record->backend < b.record->backend;
  });
  std::string reason;
  if (candidates.empty()) {
    reason = "no other backend was measured against quarnelite's own on this machine";
    return Decision::own(joined(reason, notes));
  }
  const Candidate* picked = nullptr;
  for (const Candidate& c : candidates) {
    // Candidates are sorted, so the first one below the threshold ends the search; the negated
    // test also stops on a NaN.
    if (!(c.speedup >= threshold)) break;
    // With unknown free memory or an unrecorded memory use, the fastest qualifying candidate is
    // taken without an estimate.
    if (!free || !c.record->memory) {
      picked = &c;
      break;
    }
    // Scales the recorded memory from the record's size m to the problem's n: (n/m)^(4/3) for
    // kinds containing "3d", else n log2 n / (m log2 m). Sizes clamp to 2 so log2 is never 0.
    // Example: n = 4096, m = 1024, 2-D, gives 4096·12 / (1024·10) = 4.8 times the recorded bytes.
    const double np = double(std::max<std::uint64_t>(n, 2)), mp = double(std::max<std::uint64_t>(c.record->unknowns, 2));
    const double q = problem.kind.find("3d") != std::string::npos ? std::pow(np / mp, 4.0 / 3.0)
                                                                    : (np * std::log2(np)) / (mp * std::log2(mp));
    const double need = double(*c.record->memory) * q;
    if (double(*free) >= need) {
      picked = &c;
      break;
    }
    // A candidate that doesn't fit adds a note, and the next, slower one is tried.
    notes.push_back(fmt::format("{} would need about {:.1f} GB of the {:.1f} GB free", c.record->backend, need / 1e9,
                                double(*free) / 1e9));
  }
  // Without a pick, either the best speed-up is below the threshold or every candidate at or above
  // it failed the memory check.
  if (!picked) {
    const Candidate& first = candidates.front();
    if (first.speedup < threshold) {
      reason = fmt::format("no backend was measured {}% faster on this machine (the best, {}, {:.2f} times at {} unknowns)",
                           10, first.record->backend, first.speedup, first.record->unknowns);
    } else {
      reason = "no faster backend fits the free memory";
    }
    return Decision::own(joined(reason, notes));
  }
  // The reason cites the winning record's size, thread count and measurement date.
  const Measured& w = *picked->record;
  reason = fmt::format("{:.1f} times faster than quarnelite's own at {} unknowns on {} thread{} on this machine, measured {}",
                       picked->speedup, w.unknowns, w.threads, w.threads == 1 ? "" : "s", date_of(w.date));
  return Decision{w.backend, joined(reason, notes)};
}

}  // namespace quarnelite::backend::automatic
