#pragma once
// The process-wide registry of direct solvers: created once on first use,
// afterwards only read (under a read lock). It holds, in order, the own
// multifrontal solver "quarnelite" and the library's sparse LU "eigen".
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "backend/choice.hpp"
#include "backend/solver.hpp"

namespace quarnelite::backend {

// One registry entry: an available solver, or a name with the reason why it
// can't be had.
struct Unavailable {
  std::string name;
  std::string reason;
};
struct Entry {
  std::variant<std::shared_ptr<const DirectSolver>, Unavailable> solver;
  // The solver's capabilities().name, or the stored name.
  std::string name() const;
};

// One entry as listed: its name and either its capabilities or the reason.
struct Listed {
  std::string name;
  std::variant<Capabilities, std::string> detail;
  bool available() const { return detail.index() == 0; }
};

// The solver registered under the choice's name ("quarnelite" for Own and for
// Auto, which callers resolve first). Errors: "the direct solver {quoted}
// isn't available: {reason}"; "no direct solver is registered as {quoted}:
// there are auto, {names in registry order joined by ", "}".
Result<std::shared_ptr<const DirectSolver>> direct(const Choice& choice);

// Every entry in registry order.
Result<std::vector<Listed>> direct_solvers();

// The error for a registry whose lock a panicking thread left behind
// ("the registry was left locked by a thread that panicked"). C++ locks are
// released by unwinding, so neither operation above meets this state.
error::Error poisoned();

namespace registry {
// Builds the entries; called once by the registry.
std::vector<Entry> create();
}  // namespace registry

}  // namespace quarnelite::backend
