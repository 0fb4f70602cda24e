#pragma once
// The typed tree of an expression and the recursive-descent parser that
// builds it: every node carries its kind (an optional dimension; none is
// "zero", which fits every dimension), dimensions are checked as nodes are
// made, and constant subtrees are folded at once.
//
// Nodes live in one array owned by the parser (operands are indices), so that
// no operation on a tree recurses over its height: a sum of any length is
// safe. The parser's own recursion is bounded: more than `max_nesting`
// levels of parentheses, calls, signs and powers are refused.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "expr/dim.hpp"
#include "expr/parse/lex.hpp"
#include "expr/parse/ops.hpp"
#include "expr/scope.hpp"

namespace quarnelite::expr::parse {

using Kind = std::optional<Dim>;

// The words of a kind: Dim::name, or "zero".
std::string name(const Kind& kind);
// Either is zero, or equal length exponents and angle exponents equal or one 0.
bool of_a_kind(const Kind& a, const Kind& b);
// The other if one is zero; else a's length and a's angle unless 0, else b's.
Kind merge(const Kind& a, const Kind& b);

enum class NodeType : std::uint8_t { Const, Load, Unary, Infix, Call2, Call3, If };

struct Node {
  NodeType type = NodeType::Const;
  std::uint8_t code = 0;      // Unary, Infix, Call2, Call3: ops::code of the operation
  std::uint8_t count = 0;     // operands used
  double value = 0;           // Const
  std::uint32_t index = 0;    // Load: the scope slot
  std::uint32_t operands[3] = {0, 0, 0};  // If: condition, if true, if false
  std::uint32_t column = 1;
  Kind kind;
};

inline constexpr int max_nesting = 200;

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const Scope& scope) : tokens_(tokens), scope_(scope) {}

  // A whole expression (at most one comparison) from the current token; the
  // index of its root node.
  std::expected<std::uint32_t, ExprError> expr();

  const Token& current() const { return tokens_[position_]; }
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  struct Fail {
    ExprError error;
  };
  [[noreturn]] static void fail(std::uint32_t column, std::string message);

  std::uint32_t comparison();
  std::uint32_t sum();
  std::uint32_t product();
  std::uint32_t unary();
  std::uint32_t power();
  std::uint32_t primary();
  std::uint32_t call(const Token& name);
  std::uint32_t literal(const Token& number);
  void expect(char op, const char* what);
  const Token& take();
  bool at_op(char op) const;

  std::uint32_t add(Node node);
  std::uint32_t constant(double value, Kind kind, std::uint32_t column);
  std::uint32_t binary(ops::Infix operation, std::uint32_t left, std::uint32_t right, Kind kind, std::uint32_t column);
  std::uint32_t branch(std::uint32_t condition, std::uint32_t if_true, std::uint32_t if_false, std::uint32_t column);
  std::uint32_t fold(std::uint32_t node);
  bool is_const(std::uint32_t node) const { return nodes_[node].type == NodeType::Const; }

  const std::vector<Token>& tokens_;
  const Scope& scope_;
  std::size_t position_ = 0;
  int depth_ = 0;
  std::vector<Node> nodes_;
};

}  // namespace quarnelite::expr::parse
