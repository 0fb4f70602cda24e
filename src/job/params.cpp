/*
 * Evaluates a task's parameter expressions and rewrites the task table into plain numbers.
 * parameters builds the expr::Parameters from [task.parameters] and applies a sweep pin. resolve
 * copies the table, drops the parameters, and passes each rect, circle and ring item through
 * resolve_item and the sweep through resolve_sweep. Those route single values through evaluate,
 * which parses the text, rejects coordinates and wrong dimensions through dimension_failure, then
 * runs it; numbers applies evaluate to a scalar or a fixed-length list. text and toml_text turn
 * TOML values back into expression text and message text.
 */
#include "job/params.hpp"

#include <fmt/format.h>

#include <cmath>

#include "error/try.hpp"
#include "expr/parse/expr.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::job::params {
namespace {

// The expression keys of the shape items: key, values, in order.
struct ItemKey {
  std::string_view key;
  std::size_t count;
};
struct ItemArray {
  std::string_view name;
  std::vector<ItemKey> keys;
};
// Each key takes the given count of values: center a pair, size a pair, radius and width one each.
// resolve visits only these three arrays and these keys; any other key of an item is left as
// written for the record reader.
const ItemArray item_arrays[] = {
    {"rect", {{"center", 2}, {"size", 2}}},
    {"circle", {{"center", 2}, {"radius", 1}}},
    {"ring", {{"center", 2}, {"radius", 1}, {"width", 1}}},
};

// These two names are the sweep's own. parameters refuses them as parameter names, and
// resolve_sweep accepts a length or a plain number for them.
bool sweep_own(std::string_view name) { return name == "wavelength" || name == "width"; }

bool is_number(const run::Value& value) { return value.is<std::int64_t>() || value.is<double>(); }

// TOML float spelling: the shortest digits, with ".0" appended when neither a point nor an
// exponent appears, so 3 becomes "3.0" and reads back as a float, while "1e-300" stays as it is.
std::string toml_float(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  std::string digits = format::shortest(x);
  if (digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return digits;
}

// Returns an empty string when the dimension passes, otherwise the message. Length accepts only
// Dim{1, 0}; a bare number gets a hint that shows the text with both unit spellings.
std::string dimension_failure(const expr::Dim& found, const Requirement& requirement, const std::string& text) {
  using Kind = Requirement::Kind;
  const expr::Dim length{1, 0}, number{0, 0};
  switch (requirement.kind) {
    case Kind::Length:
      if (found == length) return {};
      if (found == number) {
        return fmt::format(
            "needs a length, got a number: give its unit (\"{} um\" or \"{} nm\"), or use the _um key",
            format::excerpt(text), format::excerpt(text));
      }
      return "needs a length, got " + found.name();
    case Kind::LengthOrNumber:
      if (found == length || found == number) return {};
      return "needs a length, got " + found.name();
    case Kind::Dimension: {
      const expr::Dim& needed = requirement.dim;
      const bool same_length = found.length == needed.length;
      // Equal length powers pass when either side has no angle or the angles agree. A plain number
      // also passes against a differing length power, e.g. a length parameter swept from "2".
      if (same_length && (found.angle == 0 || needed.angle == 0 || found.angle == needed.angle)) return {};
      if (!same_length && found == number) return {};
      return fmt::format("needs {}, got {}", needed.name(), found.name());
    }
    case Kind::Any: return {};
  }
  // Reached only by a Kind outside the four enumerators, which is treated as no failure.
  return {};
}

// "[task.parameters] ..." from a parameter error.
error::Error parameter_error(const expr::ParameterError& e) {
  // A failure not tied to one parameter is reported against the table as a whole.
  if (e.name.empty()) return task_error("[task.parameters]: " + e.message);
  return task_error(fmt::format("[task.parameters] {}: {}", format::excerpt(e.name), e.message));
}

// Rewrites the expression keys of one item table; the message on failure
// with the key K it concerns.
std::expected<void, std::pair<std::string_view, std::string>> resolve_item(run::Table& item, const ItemArray& array,
                                                                          const expr::Parameters& parameters) {
  // For each key K, K and K_um are mutually exclusive. A given K is evaluated as a length
  // (Mode::K) and stored under K_um as floats, with K erased. A K_um alone is rewritten only when
  // it or one of its elements is text; an all-number K_um is left untouched.
  for (const ItemKey& k : array.keys) {
    const std::string key(k.key);
    const std::string um = key + "_um";
    std::optional<run::Value> given;
    if (auto found = item.find(key); found != item.end()) {
      given = std::move(found->second);
      // K is taken out before the conflict check, so on success only K_um remains for the record
      // reader. The item belongs to resolve's copy, so the caller's table is unchanged either way.
      item.erase(found);
    }
    const auto found_um = item.find(um);
    if (given && found_um != item.end()) {
      return std::unexpected(std::pair{k.key, fmt::format("give {} or {}, not both", key, um)});
    }
    if (given) {
      auto value = numbers(*given, k.count, parameters, Mode::K);
      if (!value) return std::unexpected(std::pair{k.key, std::move(value.error())});
      // emplace does not replace an existing key; here none exists, because the check above
      // returned when K_um was present.
      item.emplace(um, std::move(*value));
      continue;
    }
    if (found_um == item.end()) continue;
    const run::Value& written = found_um->second;
    bool has_text = written.is<std::string>();
    // A list with any text element goes through numbers whole. In Mode::U its plain-number
    // elements are copied as written.
    if (const auto* list = written.get_if<run::Array>()) {
      for (const run::Value& element : *list) has_text = has_text || element.is<std::string>();
    }
    if (!has_text) continue;
    auto value = numbers(written, k.count, parameters, Mode::U);
    if (!value) return std::unexpected(std::pair{k.key, std::move(value.error())});
    found_um->second = std::move(*value);
  }
  return {};
}

// Only the text ends of [task.sweep] are evaluated. A missing or non-table sweep, or a missing or
// non-string parameter, returns success here and is left for the record reader. The requirement
// follows the named parameter's dimension when known, length-or-number for the sweep's own names,
// and Any otherwise.
Status resolve_sweep(run::Table& table, const expr::Parameters& parameters) {
  const auto sweep_entry = table.find("sweep");
  if (sweep_entry == table.end()) return {};
  auto* sweep = std::get_if<run::Table>(&sweep_entry->second.value);
  if (!sweep) return {};
  const auto parameter_entry = sweep->find("parameter");
  if (parameter_entry == sweep->end()) return {};
  const auto* parameter = parameter_entry->second.get_if<std::string>();
  if (!parameter) return {};
  Requirement requirement = Requirement::any();
  const auto dim = parameters.dim(*parameter);
  // An optional Dim from parameters.dim means the name is a parameter; an empty optional keeps
  // Any. Any other result leaves a requirement only for the sweep's own names.
  if (const auto* kind = std::get_if<std::optional<expr::Dim>>(&dim)) {
    if (*kind) requirement = Requirement::of(**kind);
  } else if (sweep_own(*parameter)) {
    requirement = Requirement::length_or_number();
  }
  for (const char* end : {"from", "to"}) {
    const auto entry = sweep->find(end);
    // Ends that are already numbers stay as written.
    if (entry == sweep->end() || !entry->second.is<std::string>()) continue;
    auto value = evaluate(entry->second, parameters, requirement);
    if (!value) return task_fail(fmt::format("[task.sweep] {}: {}", end, value.error()));
    entry->second = *value;
  }
  return {};
}

}  // namespace

std::optional<std::string> text(const run::Value& value) {
  if (const auto* s = value.get_if<std::string>()) return *s;
  if (const auto* i = value.get_if<std::int64_t>()) return std::to_string(*i);
  if (const auto* d = value.get_if<double>()) return format::shortest(*d);
  return std::nullopt;
}

std::string toml_text(const run::Value& value) {
  struct Write {
    std::string operator()(const std::string& s) const { return format::quoted(s); }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return toml_float(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const run::Datetime& d) const { return d.text; }
    std::string operator()(const run::Array& a) const {
      std::string out = "[";
      // Arrays and inline tables recurse, so nested values are spelled the same way as top-level
      // ones.
      for (std::size_t k = 0; k < a.size(); ++k) out += (k ? ", " : "") + toml_text(a[k]);
      return out + "]";
    }
    std::string operator()(const run::Table& t) const {
      if (t.empty()) return "{}";
      std::string out = "{ ";
      bool first = true;
      for (const auto& [key, v] : t) {
        out += (first ? "" : ", ") + format::quoted(key) + " = " + toml_text(v);
        first = false;
      }
      return out + " }";
    }
  };
  return std::visit(Write{}, value.value);
}

std::expected<double, std::string> evaluate(const run::Value& value, const expr::Parameters& parameters,
                                            Requirement requirement) {
  const auto source = text(value);
  // Booleans, datetimes, arrays and tables have no expression text.
  if (!source) return std::unexpected("must be an expression or a number, got " + format::excerpt(toml_text(value)));
  auto parsed = expr::parse::Expr::parse(*source, parameters.scope());
  if (!parsed) return std::unexpected(parsed.error().text());
  const auto& used = parsed->used();
  // Scope indices below expr::Scope::coordinates are coordinates. Only the first used index is
  // tested, and its name goes into the message.
  if (!used.empty() && used.front() < expr::Scope::coordinates) {
    return std::unexpected(parameters.scope().entries()[used.front()].name +
                           " is a coordinate, which this field has no value of");
  }
  // An expression with no known dimension skips the check and is only run.
  if (const auto& kind = parsed->kind()) {
    if (std::string failure = dimension_failure(*kind, requirement, *source); !failure.empty()) {
      return std::unexpected(std::move(failure));
    }
  }
  auto result = parsed->run(parameters.values());
  if (!result) return std::unexpected(result.error().text());
  return *result;
}

std::expected<run::Value, std::string> numbers(const run::Value& value, std::size_t count,
                                               const expr::Parameters& parameters, Mode mode) {
  // Mode::K demands a length; Mode::U also takes a plain number, read as um.
  const Requirement requirement = mode == Mode::K ? Requirement::length() : Requirement::length_or_number();
  if (count == 1) {
    if (value.is<run::Array>()) return std::unexpected("needs one value, not a list");
    // In Mode U an integer or float is returned exactly as written, without evaluation, so an
    // integer stays an integer.
    if (mode == Mode::U && is_number(value)) return value;
    auto number = evaluate(value, parameters, requirement);
    if (!number) return std::unexpected(std::move(number.error()));
    return run::Value(*number);
  }
  const auto* list = value.get_if<run::Array>();
  // e.g. a center given as a single string, or as a list of three, fails with "needs a list of 2
  // values".
  if (!list || list->size() != count) return std::unexpected(fmt::format("needs a list of {} values", count));
  run::Array out;
  for (std::size_t k = 0; k < list->size(); ++k) {
    const run::Value& element = (*list)[k];
    if (mode == Mode::U && is_number(element)) {
      out.push_back(element);
      continue;
    }
    auto number = evaluate(element, parameters, requirement);
    // Element positions in messages count from 1.
    if (!number) return std::unexpected(fmt::format("value {}: {}", k + 1, number.error()));
    out.emplace_back(*number);
  }
  return run::Value(std::move(out));
}

std::vector<std::string> names(const run::Table& task) {
  std::vector<std::string> out;
  const auto entry = task.find("parameters");
  if (entry == task.end()) return out;
  if (const auto* table = entry->second.get_if<run::Table>()) {
    for (const auto& [name, value] : *table) out.push_back(name);
  }
  return out;
}

Result<expr::Parameters> parameters(const run::Table& task, const std::optional<Pin>& pin) {
  expr::Parameters parameters = expr::Parameters::none();
  if (const auto entry = task.find("parameters"); entry != task.end()) {
    const auto* table = entry->second.get_if<run::Table>();
    if (!table) return task_fail("[task.parameters] must be a table: name = \"expression\"");
    // The refusal comes before any name or value is read.
    if (table->size() > max_parameters) {
      return task_fail(fmt::format("[task.parameters] holds {} parameters, more than {}: the largest task takes {}",
                                   table->size(), max_parameters, max_parameters));
    }
    std::vector<std::pair<std::string, std::string>> list;
    list.reserve(table->size());
    for (const auto& [name, value] : *table) {
      // A parameter named "wavelength" or "width" is refused before any expression is parsed.
      if (sweep_own(name)) {
        return task_fail(fmt::format(
            "[task.parameters] {}: \"{}\" is a sweep's own (the job's wavelength, or a rectangle's width): give the "
            "parameter another name",
            format::excerpt(name), format::excerpt(name)));
      }
      // A number becomes its text, so 2 and "2" define the same parameter.
      auto source = text(value);
      if (!source) {
        return task_fail(fmt::format(
            "[task.parameters] {}: must be an expression in a string, e.g. \"500 nm\", or a number, got {}",
            format::excerpt(name), format::excerpt(toml_text(value))));
      }
      list.emplace_back(name, std::move(*source));
    }
    auto made = expr::Parameters::make(list);
    if (!made) return std::unexpected(parameter_error(made.error()));
    parameters = std::move(*made);
  }
  // The pin is applied only after every parameter is built. Its failure message names the failing
  // parameter and the pinned value.
  if (pin) {
    auto pinned = parameters.with(pin->name, pin->value);
    if (!pinned) {
      return task_fail(fmt::format("[task.parameters] {}, at the sweep's {}: {}", format::excerpt(pinned.error().name),
                                   format::shortest(pin->value), pinned.error().message));
    }
    parameters = std::move(*pinned);
  }
  return parameters;
}

Result<run::Table> resolve(const run::Table& task, const std::optional<Pin>& pin) {
  // The parameters are built first, so a failure in them is reported before any item. The copy
  // then loses [task.parameters], since everything it keeps is plain numbers.
  QUARNELITE_ASSIGN_OR_RETURN(auto parameters, params::parameters(task, pin));
  run::Table copy = task;
  copy.erase("parameters");
  for (const ItemArray& array : item_arrays) {
    const auto entry = copy.find(std::string(array.name));
    if (entry == copy.end()) continue;
    // A non-array entry, or an item that is not a table, is skipped here and left for the record
    // reader to reject.
    auto* items = std::get_if<run::Array>(&entry->second.value);
    if (!items) continue;
    for (std::size_t n = 0; n < items->size(); ++n) {
      auto* item = std::get_if<run::Table>(&(*items)[n].value);
      if (!item) continue;
      if (auto ok = resolve_item(*item, array, parameters); !ok) {
        // Items count from 1 in messages, so the second circle's radius failure reads
        // "[[task.circle]] #2, radius: ...".
        return task_fail(
            fmt::format("[[task.{}]] #{}, {}: {}", array.name, n + 1, ok.error().first, ok.error().second));
      }
    }
  }
  // The sweep is resolved after the items, so an item failure is reported first.
  QUARNELITE_RETURN_IF_ERROR(resolve_sweep(copy, parameters));
  return copy;
}

}  // namespace quarnelite::job::params
