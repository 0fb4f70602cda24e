/*
 * Looks up and lists direct solvers from a process-wide table that registry::create builds on
 * first use and that is only read afterwards. Each operation takes a shared lock, so readers run
 * side by side. An entry is either a solver or an unavailable name with a reason, and Entry::name
 * gives both kinds one key to match on. Lookup and listing both walk the entries in creation
 * order.
 */
#include "backend/registry.hpp"

#include <fmt/format.h>

#include "format/quote.hpp"

#include <mutex>
#include <shared_mutex>

namespace quarnelite::backend {
namespace {

struct Registry {
  std::shared_mutex lock;
  std::vector<Entry> entries;
};

Registry& the_registry() {
  // A function-local static: the first caller builds the entries, and any concurrent first callers
  // wait for it to finish.
  static Registry registry{{}, registry::create()};  // built once, thread-safe
  return registry;
}

}  // namespace

std::string Entry::name() const {
  // Index 0 is an available solver, whose name is read from a fresh capabilities() record on each
  // call.
  if (const auto* s = std::get_if<0>(&solver)) return (*s)->capabilities().name;
  return std::get<1>(solver).name;
}

Result<std::shared_ptr<const DirectSolver>> direct(const Choice& choice) {
  // Every choice that isn't Named (Own, and Auto once callers have resolved it) looks for the own
  // solver's name.
  const std::string sought = choice.kind() == Choice::Kind::Named ? choice.name() : std::string("quarnelite");
  Registry& r = the_registry();
  std::shared_lock guard(r.lock);
  for (const Entry& e : r.entries) {
    // The first matching entry decides, so an entry later in the list with the same name is never
    // reached.
    if (e.name() != sought) continue;
    if (const auto* s = std::get_if<0>(&e.solver)) return *s;
    return error::invalid("backend", fmt::format("the direct solver {} isn't available: {}",
                                                 format::quoted(format::excerpt(sought)),
                                                 std::get<1>(e.solver).reason));
  }
  // "auto" heads the list of names even though it is no entry, because it is a valid choice.
  std::string names = "auto";
  for (const Entry& e : r.entries) names += ", " + e.name();
  return error::invalid("backend", fmt::format("no direct solver is registered as {}: there are {}",
                                               format::quoted(format::excerpt(sought)), names));
}

Result<std::vector<Listed>> direct_solvers() {
  Registry& r = the_registry();
  std::shared_lock guard(r.lock);
  std::vector<Listed> out;
  for (const Entry& e : r.entries) {
    if (const auto* s = std::get_if<0>(&e.solver)) {
      Capabilities c = (*s)->capabilities();
      std::string name = c.name;
      out.push_back({std::move(name), std::move(c)});
    } else {
      const auto& u = std::get<1>(e.solver);
      out.push_back({u.name, u.reason});
    }
  }
  return out;
}

error::Error poisoned() {
  return error::Error::invalid("backend", "the registry was left locked by a thread that panicked");
}

}  // namespace quarnelite::backend
