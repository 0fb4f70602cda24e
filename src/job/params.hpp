#pragma once
// Task parameters and expression-valued keys. A task table may define named
// parameters ([task.parameters]) and give lengths as expressions; the task
// records only know plain numbers. `resolve` turns a task table into a plain
// copy: the parameters are evaluated and removed, the expression keys of the
// shape items (center, size, radius, width) are evaluated into their "_um"
// keys, and the text ends of [task.sweep] become numbers. `task` then reads
// the copy into a task record.
//
// Every failure is a Parse error with the context word "task"; its message
// begins with the place in TOML notation ("[task.parameters] w: ...",
// "[[task.rect]] #2, size: ...", "[task.sweep] from: ..."). Expressions are
// always evaluated strictly (a non-finite result from finite inputs fails).
//
// Pure functions: the given table is never changed; each call builds its own
// parameters, so several threads may resolve one task at once. Cost: one
// parse per parameter and per expression key.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "expr/dim.hpp"
#include "expr/parameters.hpp"
#include "job/checks.hpp"
#include "job/record.hpp"
#include "run/job.hpp"
#include "run/value.hpp"

namespace quarnelite::job::params {

// What an evaluated expression's dimension must be.
struct Requirement {
  enum class Kind { Length, LengthOrNumber, Dimension, Any };
  Kind kind = Kind::Any;
  expr::Dim dim{};  // Dimension: the swept parameter's own

  static Requirement length() { return {Kind::Length, {}}; }
  static Requirement length_or_number() { return {Kind::LengthOrNumber, {}}; }
  static Requirement of(expr::Dim dim) { return {Kind::Dimension, dim}; }
  static Requirement any() { return {Kind::Any, {}}; }
};

// K: a key such as `radius`, whose value must be a length; U: its "_um" key,
// where a plain number is taken as um and numbers stay as written.
enum class Mode { K, U };

// A sweep point: the parameter pinned and its value.
struct Pin {
  std::string name;
  double value = 0;
};

// More parameters than this are refused: ordering them by dependency is
// quadratic in their number.
inline constexpr std::size_t max_parameters = 10'000;

// The expression text of a value: a string as it is, an integer's decimal
// digits, a float as messages show it (format::shortest: "0.0000001",
// "1e-300", "inf", "NaN"), which reads back as the same double; none for any
// other kind.
std::optional<std::string> text(const run::Value& value);

// A value as TOML writes it, for "got {}" in messages.
std::string toml_text(const run::Value& value);

// One value evaluated under the requirement; the message on failure.
std::expected<double, std::string> evaluate(const run::Value& value, const expr::Parameters& parameters,
                                            Requirement requirement);

// A key's value with `count` (1 or 2) values: a float, a number left as
// written (mode U), or a list of them; the message on failure.
std::expected<run::Value, std::string> numbers(const run::Value& value, std::size_t count,
                                               const expr::Parameters& parameters, Mode mode);

// The names in [task.parameters], ascending; empty when it is absent or not
// a table.
std::vector<std::string> names(const run::Table& task);

// The task's parameters alone (pinned when asked), as `resolve` builds them.
Result<expr::Parameters> parameters(const run::Table& task, const std::optional<Pin>& pin = std::nullopt);

// The resolved copy of a task table (see above).
Result<run::Table> resolve(const run::Table& task, const std::optional<Pin>& pin = std::nullopt);

// Resolves a task table without a pin and reads the record R from it. A
// reading failure becomes the task error whose reason is the failure's text
// (message, line break, "in `path`" and a line break).
template <typename R>
Result<R> task(const run::Table& table) {
  auto resolved = resolve(table);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto record = record::read<R>(run::Value(std::move(*resolved)));
  if (!record) return std::unexpected(task_error(record.error().text()));
  return std::move(*record);
}

template <typename R>
Result<R> task(const run::Job& job) {
  return task<R>(job.task);
}

}  // namespace quarnelite::job::params
