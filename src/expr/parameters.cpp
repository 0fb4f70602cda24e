/*
 * Builds a parameter set in four passes. The passes define every name, find dependencies from each
 * text's identifiers, order the parameters so that each follows those it uses, and parse the texts
 * in that order. Parsing in order lets each expression see the kinds of the parameters it reads.
 * Evaluation walks the same order over one values vector indexed by scope slot, and an override
 * takes the place of a parameter's expression. `with` copies the whole set, pins one slot and
 * evaluates again, so a failed sweep point leaves the original untouched.
 */
#include "expr/parameters.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "expr/parse/lex.hpp"
#include "format/number.hpp"

namespace quarnelite::expr {
namespace {

std::unexpected<ParameterError> fail(std::string name, std::string message) {
  return std::unexpected(ParameterError{std::move(name), std::move(message)});
}

// "a", "a and b", "a, b and c".
std::string join_names(const std::vector<std::string>& names) {
  // For example, {"a", "b", "c"} gives "a, b and c": the last join uses " and ", the earlier ones
  // ", ".
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += k + 1 == names.size() ? " and " : ", ";
    out += names[k];
  }
  return out;
}

// The message for parameters that cannot be ordered: the unplaced names, and
// the cycle met by following, from the first of them, each one's first
// unplaced dependency.
std::string cycle_message(const std::vector<std::pair<std::string, std::string>>& list,
                          const std::vector<std::vector<std::size_t>>& uses, const std::vector<bool>& placed) {
  std::vector<std::size_t> stuck;
  std::vector<std::string> stuck_names;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (placed[k]) continue;
    stuck.push_back(k);
    stuck_names.push_back(list[k].first);
  }
  // The walk starts at the first stuck parameter and keeps stepping to the first unplaced
  // dependency until a position repeats. For example, with a = "b" and b = "a", the path grows
  // from [a] to [a, b], then a repeats, which gives "a -> b -> a".
  std::vector<std::size_t> path{stuck.front()};
  std::vector<std::string> cycle;
  while (cycle.empty()) {
    const std::size_t last = path.back();
    std::size_t chosen = last;
    for (const std::size_t m : uses[last]) {
      if (!placed[m]) {
        chosen = m;
        break;
      }
    }
    const auto seen = std::find(path.begin(), path.end(), chosen);
    if (seen != path.end()) {
      for (auto it = seen; it != path.end(); ++it) cycle.push_back(list[*it].first);
      cycle.push_back(list[chosen].first);
    } else {
      path.push_back(chosen);
    }
  }
  std::string walk;
  for (std::size_t k = 0; k < cycle.size(); ++k) walk += (k ? " -> " : "") + cycle[k];
  return fmt::format("the parameters {} use each other in a cycle: {}", join_names(stuck_names), walk);
}

}  // namespace

Parameters Parameters::none() { return Parameters(); }

std::expected<Parameters, ParameterError> Parameters::make(
    const std::vector<std::pair<std::string, std::string>>& list) {
  Parameters p;
  const std::size_t n = list.size();
  for (const auto& [name, text] : list) {
    // Every name is defined, without a kind yet, before any text is parsed, so an expression may
    // name a parameter listed after it. Errors from define are reported against the name that
    // caused them.
    if (auto slot = p.scope_.define(name, std::nullopt); !slot) return fail(name, slot.error());
  }
  // Dependencies: the positions of the parameters each text names, in text order.
  std::vector<std::vector<std::size_t>> uses(n);
  // Only identifiers that match a listed name count, each once per occurrence. A text that fails
  // to lex gets no dependencies here; its error surfaces later when it is parsed.
  for (std::size_t k = 0; k < n; ++k) {
    const auto tokens = parse::lex(list[k].second);
    if (!tokens) continue;
    for (const std::string& id : parse::identifiers(*tokens)) {
      for (std::size_t m = 0; m < n; ++m) {
        if (list[m].first == id) {
          uses[k].push_back(m);
          break;
        }
      }
    }
  }
  // Order: repeatedly the first unplaced parameter whose dependencies are placed (or itself).
  std::vector<bool> placed(n, false);
  // Each pass scans from the start, so ties keep list order. For example, with a = "b + 1" and b =
  // "2", b is placed first and then a, giving order_ [1, 0]. A pass that places nothing means
  // every remaining parameter waits on another, which is reported as a cycle.
  while (p.order_.size() < n) {
    std::optional<std::size_t> next;
    for (std::size_t k = 0; k < n && !next; ++k) {
      if (placed[k]) continue;
      const bool ready = std::all_of(uses[k].begin(), uses[k].end(), [&](std::size_t m) { return placed[m] || m == k; });
      if (ready) next = k;
    }
    if (!next) return fail("", cycle_message(list, uses, placed));
    const std::size_t k = *next;
    // Self-use counts as ready in the scan above, so a parameter that names itself is placed and
    // then refused here with its own message rather than being reported as part of a cycle.
    if (std::find(uses[k].begin(), uses[k].end(), k) != uses[k].end()) {
      return fail(list[k].first, fmt::format("uses itself: {} = {}", list[k].first, list[k].second));
    }
    placed[k] = true;
    p.order_.push_back(k);
  }
  // Parse in dependency order; each parameter takes its expression's kind.
  std::vector<std::optional<parse::Expr>> parsed(n);
  // Setting each slot's kind right after parsing means any later parameter that reads this one
  // sees its kind.
  for (const std::size_t k : p.order_) {
    auto e = parse::Expr::parse(list[k].second, p.scope_);
    if (!e) return fail(list[k].first, e.error().text());
    p.scope_.entries()[Scope::coordinates + k].dim = e->kind();
    parsed[k] = std::move(*e);
  }
  // Entries stay in list order, so entries_[k] is list[k]; order_ alone says the evaluation order.
  for (std::size_t k = 0; k < n; ++k) p.entries_.push_back(Entry{Scope::coordinates + k, list[k].second, std::move(*parsed[k])});
  p.values_.assign(p.scope_.size(), 0.0);
  if (auto ok = p.evaluate(); !ok) return std::unexpected(ok.error());
  return p;
}

// A pinned slot takes its override value and its text is not run. Parameters that come later read
// the pinned value. The first failure stops evaluation and is reported under that parameter's
// name.
std::expected<void, ParameterError> Parameters::evaluate() {
  for (const std::size_t k : order_) {
    const Entry& e = entries_[k];
    const auto pinned = std::find_if(overrides_.begin(), overrides_.end(), [&](const auto& o) { return o.first == e.slot; });
    if (pinned != overrides_.end()) {
      values_[e.slot] = pinned->second;
      continue;
    }
    const auto value = e.expr.run(values_);
    if (!value) return fail(scope_.entries()[e.slot].name, value.error().text());
    values_[e.slot] = *value;
  }
  return {};
}

std::expected<Parameters, ParameterError> Parameters::with(std::string_view name, double value) const {
  const auto slot = scope_.find(name);
  // Slots below Scope::coordinates are coordinates, so they are refused like unknown names.
  // Infinite and NaN values are refused as well.
  if (!slot || *slot < Scope::coordinates) return fail(std::string(name), "isn't a parameter");
  if (!std::isfinite(value)) return fail(std::string(name), "can't be set to " + format::shortest(value));
  Parameters copy = *this;
  // Pinning the same name again replaces its earlier value instead of adding a second entry.
  std::erase_if(copy.overrides_, [&](const auto& o) { return o.first == *slot; });
  copy.overrides_.emplace_back(*slot, value);
  if (auto ok = copy.evaluate(); !ok) return std::unexpected(ok.error());
  return copy;
}

Parameters::DimAnswer Parameters::dim(std::string_view name) const {
  const auto slot = scope_.find(name);
  if (!slot || *slot < Scope::coordinates) return NotAParameter{};
  return scope_.entries()[*slot].dim;
}

}  // namespace quarnelite::expr
