#pragma once
// A parsed expression: its text, a postfix program for a value stack of 64
// doubles (with jumps, so that an "if" computes only the value it takes), the
// same steps as a flat list without jumps, the scope slots it reads
// (ascending) and its kind. Immutable; any number of threads may run it at
// once, each with its own values.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expr/dim.hpp"
#include "expr/parse/parser.hpp"
#include "expr/scope.hpp"

namespace quarnelite::expr::parse {

inline constexpr std::size_t stack_size = 64;

struct Step {
  enum class Tag : std::uint8_t { Const, Load, Unary, Infix, Call2, Call3, JumpIfZero, Jump, If };
  Tag tag = Tag::Const;
  double value = 0;           // Const
  std::uint32_t payload = 0;  // Load: slot; Unary/Infix/Call2/Call3: code; jumps: target
  bool operator==(const Step&) const = default;
};

struct Instruction {
  Step step;
  std::uint32_t column = 1;
  bool operator==(const Instruction&) const = default;
};

class Expr {
 public:
  // Lexes, parses and writes the program. Errors: those of the lexer and
  // parser, "is empty" (column 1), "expected an operator or the end, found
  // {}", and "is nested too deeply: it needs more than 64 values at once"
  // (column 1).
  static std::expected<Expr, ExprError> parse(std::string_view text, const Scope& scope);

  // Runs the program with values[k] as slot k (values must reach every used
  // slot). An operation that turns finite operands into an infinite or NaN
  // result is refused at its column. No allocation on success.
  std::expected<double, ExprError> run(std::span<const double> values) const;

  const std::string& text() const { return text_; }
  const std::vector<Instruction>& program() const { return program_; }
  const std::vector<Step>& steps() const { return steps_; }
  const std::vector<std::uint32_t>& used() const { return used_; }
  const Kind& kind() const { return kind_; }

 private:
  std::string text_;
  std::vector<Instruction> program_;
  std::vector<Step> steps_;
  std::vector<std::uint32_t> used_;
  Kind kind_;
};

}  // namespace quarnelite::expr::parse
