#pragma once
// Named parameters: name = expression pairs that may use each other. The set
// defines every name (after the seven coordinates), orders the parameters by
// dependency, refuses self-use and cycles, parses each text once, evaluates
// them in order, and can re-evaluate with one parameter pinned to a value (a
// sweep point). A plain value; `with` works on a copy.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "expr/dim.hpp"
#include "expr/parse/expr.hpp"
#include "expr/scope.hpp"

namespace quarnelite::expr {

class Parameters {
 public:
  struct Entry {
    std::size_t slot;
    std::string text;
    parse::Expr expr;
  };
  // What `dim` says of a name.
  struct NotAParameter {};
  using DimAnswer = std::variant<NotAParameter, std::optional<Dim>>;

  // The coordinate scope, nothing else; all values 0.
  static Parameters none();
  // `list` in the order the names are to be numbered (slots 7, 8, ...).
  static std::expected<Parameters, ParameterError> make(const std::vector<std::pair<std::string, std::string>>& list);

  // A copy with `name` pinned to `value` and everything evaluated again.
  std::expected<Parameters, ParameterError> with(std::string_view name, double value) const;
  // Not a parameter (undefined or a coordinate), or the parameter's kind.
  DimAnswer dim(std::string_view name) const;
  // Evaluates every parameter in order into `values`.
  std::expected<void, ParameterError> evaluate();

  const Scope& scope() const { return scope_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::size_t>& order() const { return order_; }
  const std::vector<std::pair<std::size_t, double>>& overrides() const { return overrides_; }
  const std::vector<double>& values() const { return values_; }

 private:
  Scope scope_ = Scope::make();
  std::vector<Entry> entries_;
  std::vector<std::size_t> order_;
  std::vector<std::pair<std::size_t, double>> overrides_;
  std::vector<double> values_ = std::vector<double>(Scope::coordinates, 0.0);
};

}  // namespace quarnelite::expr
