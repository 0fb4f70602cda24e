/*
 * Parses a token list into one flat node array by recursive descent: comparison over sum over
 * product over unary over power over primary, each returning the index of the root it built. Nodes
 * are checked for dimension as they are made, and each operation node passes through fold. fold
 * rewrites the node in place as a Const when every operand is Const and the result is finite, so
 * later checks such as division by zero and unit powers see the value. An error throws Fail, which
 * only expr catches, so parsing stops at the first error. depth_ counts the recursion through
 * unary, which every nested level passes.
 */
#include "expr/parse/parser.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "expr/parse/ops.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::expr::parse {
namespace {

// Dims are {length exponent, angle exponent}, as the unit table and the checks below build them.
constexpr Dim number{0, 0};
constexpr Dim angle{0, 1};
using numeric::degree;
using numeric::pi;

struct Unit {
  std::string_view name;
  Dim dim;
  enum Rule { Multiply, Divide } rule;
  double factor;
};
// Multiply gives number × factor and Divide gives number ÷ factor. So "5 nm" is 5/1000 = 0.005 and
// "2 mm" is 2000, both of length; um and rad have factor 1.
constexpr Unit units[] = {
    {"nm", {1, 0}, Unit::Divide, 1000},  {"um", {1, 0}, Unit::Multiply, 1}, {"µm", {1, 0}, Unit::Multiply, 1},
    {"mm", {1, 0}, Unit::Multiply, 1000}, {"deg", {0, 1}, Unit::Multiply, degree}, {"rad", {0, 1}, Unit::Multiply, 1},
};

const Unit* find_unit(std::string_view name) {
  for (const Unit& u : units)
    if (u.name == name) return &u;
  return nullptr;
}

struct Function {
  std::string_view name;
  int arguments;
  NodeType type;
  std::uint8_t code;
};
using ops::code;
using U = ops::Unary;
using C2 = ops::Call2;
using C3 = ops::Call3;
// Each code is the ops enum value the node will carry, and arguments is compared with the count
// actually given. if and piecewise are handled apart in call.
constexpr Function functions[] = {
    {"sin", 1, NodeType::Unary, code(U::Sin)},       {"cos", 1, NodeType::Unary, code(U::Cos)},
    {"tan", 1, NodeType::Unary, code(U::Tan)},       {"asin", 1, NodeType::Unary, code(U::Asin)},
    {"acos", 1, NodeType::Unary, code(U::Acos)},     {"atan", 1, NodeType::Unary, code(U::Atan)},
    {"atan2", 2, NodeType::Call2, code(C2::Atan2)},  {"exp", 1, NodeType::Unary, code(U::Exp)},
    {"ln", 1, NodeType::Unary, code(U::Ln)},         {"log10", 1, NodeType::Unary, code(U::Log10)},
    {"sqrt", 1, NodeType::Unary, code(U::Sqrt)},     {"abs", 1, NodeType::Unary, code(U::Abs)},
    {"min", 2, NodeType::Call2, code(C2::Min)},      {"max", 2, NodeType::Call2, code(C2::Max)},
    {"clamp", 3, NodeType::Call3, code(C3::Clamp)},  {"floor", 1, NodeType::Unary, code(U::Floor)},
    {"ceil", 1, NodeType::Unary, code(U::Ceil)},     {"round", 1, NodeType::Unary, code(U::Round)},
    {"erf", 1, NodeType::Unary, code(U::Erf)},       {"tanh", 1, NodeType::Unary, code(U::Tanh)},
    {"sinc", 1, NodeType::Unary, code(U::Sinc)},     {"smoothstep", 3, NodeType::Call3, code(C3::Smoothstep)},
};

const Function* find_function(std::string_view name) {
  for (const Function& f : functions)
    if (f.name == name) return &f;
  return nullptr;
}

std::string found(const Token& t) {
  return t.kind == TokenKind::End ? "the end" : "\"" + format::excerpt(t.text) + "\"";
}

// Exponents as a wider integer, refused when beyond the 8-bit range.
std::optional<Dim> checked(int length, int angle) {
  // int8 holds −128 to 127; an exponent sum outside that makes the product fail rather than wrap.
  const auto fits = [](int v) { return v >= std::numeric_limits<std::int8_t>::min() && v <= std::numeric_limits<std::int8_t>::max(); };
  if (!fits(length) || !fits(angle)) return std::nullopt;
  return Dim{static_cast<std::int8_t>(length), static_cast<std::int8_t>(angle)};
}

// With a limit of 100, 2 passes, while 2.5 and 150 do not.
bool whole_within(double p, double limit) { return std::trunc(p) == p && std::fabs(p) <= limit; }

}  // namespace

std::string name(const Kind& kind) { return kind ? kind->name() : "zero"; }

bool of_a_kind(const Kind& a, const Kind& b) {
  // Zero fits anything. Otherwise an angle exponent of 0 fits any angle exponent, so {1,1} and
  // {1,0} are of a kind but {1,0} and {2,0} are not.
  if (!a || !b) return true;
  return a->length == b->length && (a->angle == b->angle || a->angle == 0 || b->angle == 0);
}

Kind merge(const Kind& a, const Kind& b) {
  if (!a) return b;
  if (!b) return a;
  // Example: merge({1,0}, {1,1}) is {1,1}, taking b's angle because a's is 0.
  return Dim{a->length, a->angle != 0 ? a->angle : b->angle};
}

void Parser::fail(std::uint32_t column, std::string message) { throw Fail{ExprError::at(column, std::move(message))}; }

// Never steps past End, so reading at the end keeps returning End. This relies on the list ending
// with End, as lex makes it.
const Token& Parser::take() {
  const Token& t = tokens_[position_];
  if (t.kind != TokenKind::End) ++position_;
  return t;
}

bool Parser::at_op(char op) const { return current().kind == TokenKind::Op && current().op == op; }

void Parser::expect(char op, const char* what) {
  if (!at_op(op)) fail(current().column, fmt::format("expected {}, found {}", what, found(current())));
  take();
}

// Nodes are only appended, and fold rewrites one in place, so a returned index stays valid for the
// parser's life.
std::uint32_t Parser::add(Node node) {
  nodes_.push_back(node);
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

std::uint32_t Parser::constant(double value, Kind kind, std::uint32_t column) {
  Node n;
  n.type = NodeType::Const;
  n.value = value;
  n.kind = kind;
  n.column = column;
  return add(n);
}

// Tokens after the comparison are not consumed; they stay at current() for the caller.
std::expected<std::uint32_t, ExprError> Parser::expr() {
  try {
    return comparison();
  } catch (const Fail& f) {
    return std::unexpected(f.error);
  }
}

std::uint32_t Parser::comparison() {
  const std::uint32_t left = sum();
  const Token& t = current();
  ops::Infix operation;
  if (t.kind == TokenKind::Op && t.op == '<') {
    operation = ops::Infix::Less;
  } else if (t.kind == TokenKind::Le) {
    operation = ops::Infix::LessEqual;
  } else if (t.kind == TokenKind::Op && t.op == '>') {
    operation = ops::Infix::Greater;
  } else if (t.kind == TokenKind::Ge) {
    operation = ops::Infix::GreaterEqual;
  } else if (t.kind == TokenKind::Eq) {
    operation = ops::Infix::Equal;
  } else if (t.kind == TokenKind::Ne) {
    operation = ops::Infix::NotEqual;
  } else {
    return left;
  }
  // Only one comparison is taken: in "a < b < c" the second "<" is left unread. The result is 1 or
  // 0 of kind number, whatever the operands' kind.
  const std::uint32_t column = take().column;
  const std::uint32_t right = sum();
  if (!of_a_kind(nodes_[left].kind, nodes_[right].kind)) {
    fail(column, fmt::format("can't compare {} with {}", name(nodes_[left].kind), name(nodes_[right].kind)));
  }
  return binary(operation, left, right, number, column);
}

std::uint32_t Parser::sum() {
  std::uint32_t left = product();
  // Left-associative: "a - b - c" builds (a - b) - c. A bare 0 has zero kind, so "x + 0" passes
  // the check and keeps x's kind through merge.
  while (at_op('+') || at_op('-')) {
    const bool plus = current().op == '+';
    const std::uint32_t column = take().column;
    const std::uint32_t right = product();
    const Kind& a = nodes_[left].kind;
    const Kind& b = nodes_[right].kind;
    if (!of_a_kind(a, b)) {
      fail(column, plus ? fmt::format("can't add {} to {}", name(b), name(a))
                        : fmt::format("can't subtract {} from {}", name(b), name(a)));
    }
    left = binary(plus ? ops::Infix::Add : ops::Infix::Subtract, left, right, merge(a, b), column);
  }
  return left;
}

std::uint32_t Parser::product() {
  std::uint32_t left = unary();
  while (at_op('*') || at_op('/')) {
    const bool times = current().op == '*';
    const std::uint32_t column = take().column;
    const std::uint32_t right = unary();
    const Kind a = nodes_[left].kind;
    const Kind b = nodes_[right].kind;
    // Division fails at parse time when the divisor is zero-kinded or already folded to the
    // constant 0. (1 - 1) folds to 0 of kind number, so "x / (1 - 1)" is refused.
    if (!times && (!b || (is_const(right) && nodes_[right].value == 0))) fail(column, "division by zero");
    Kind kind;
    // Anything times or over zero is zero. Otherwise exponents add for * and subtract for /, so mm
    // / deg gives {1,−1}.
    if (!b || !a) {
      kind = std::nullopt;
    } else {
      const int sign = times ? 1 : -1;
      kind = checked(a->length + sign * b->length, a->angle + sign * b->angle);
      if (!kind) {
        fail(column, fmt::format("{} {} {} leaves the exponents a dimension can hold, -128 to 127",
                                 name(a), times ? "times" : "divided by", name(b)));
      }
    }
    left = binary(times ? ops::Infix::Multiply : ops::Infix::Divide, left, right, kind, column);
  }
  return left;
}

std::uint32_t Parser::unary() {
  // The guard undoes the increment on every exit, including a Fail thrown from deeper down, so
  // depth_ always equals the current recursion.
  struct Guard {
    int& depth;
    ~Guard() { --depth; }
  } guard{++depth_};
  if (depth_ > max_nesting) {
    fail(current().column, fmt::format("is nested too deeply: more than {} levels of parentheses, calls, signs and powers",
                                       max_nesting));
  }
  while (at_op('+')) take();
  // Leading plus signs are dropped. Negation recurses into unary, so it binds looser than ^:
  // "-2^2" folds to −(2^2) = −4, and "--x" is two negations.
  if (at_op('-')) {
    const std::uint32_t column = take().column;
    const std::uint32_t operand = unary();
    Node n;
    n.type = NodeType::Unary;
    n.code = code(U::Negate);
    n.count = 1;
    n.operands[0] = operand;
    n.kind = nodes_[operand].kind;
    n.column = column;
    return fold(add(n));
  }
  return power();
}

std::uint32_t Parser::power() {
  const std::uint32_t base = primary();
  if (!at_op('^')) return base;
  const std::uint32_t column = take().column;
  // The exponent is read by unary, so it may carry a sign and powers group to the right: "2^3^2"
  // is 2^9.
  const std::uint32_t exponent = unary();
  const Node& e = nodes_[exponent];
  if (e.kind && *e.kind != number) fail(e.column, fmt::format("an exponent must be a number, not {}", name(e.kind)));
  const Kind b = nodes_[base].kind;
  Kind kind;
  if (!b) {
    kind = std::nullopt;
  } else if (*b == number) {
    kind = number;
  } else {
    // A dimensioned base needs a known exponent, since the result's exponents are the base's times
    // it. For x of length, x^2 gives {2,0}, while x^0.5 gives 0.5 and fails.
    if (!is_const(exponent)) {
      fail(e.column, fmt::format("{} can be raised only to a constant power, its dimension depends on it", name(b)));
    }
    const double p = e.value;
    const double length = b->length * p, angle = b->angle * p;
    // The limit of 100 keeps both products inside int8 before the cast below.
    if (!whole_within(length, 100) || !whole_within(angle, 100)) {
      fail(e.column, fmt::format("{} to the power {} isn't a whole power of a unit", name(b), format::shortest(p)));
    }
    kind = Dim{static_cast<std::int8_t>(length), static_cast<std::int8_t>(angle)};
  }
  return binary(ops::Infix::Power, base, exponent, kind, column);
}

std::uint32_t Parser::literal(const Token& number_token) {
  const double v = number_token.value;
  // A number directly followed by a unit name is a measured value; any other following name is
  // left unread. A bare 0 gets zero kind, and any other bare number gets kind number.
  const Unit* unit = current().kind == TokenKind::Name ? find_unit(current().text) : nullptr;
  if (!unit) return constant(v, v != 0 ? Kind(number) : Kind(), number_token.column);
  take();
  if (!at_op('^')) {
    double value;
    if (unit->rule == Unit::Divide) {
      value = v / unit->factor;
    } else {
      value = v * unit->factor;
    }
    return constant(value, unit->dim, number_token.column);
  }
  // A caret right after a unit powers the unit alone. "2 mm^2" is 2 × 1000² = 2e6 with {2,0}, not
  // (2 mm)^2 = 4e6; "1 mm^-1" is 0.001 with {−1,0}.
  const std::uint32_t column = take().column;
  const std::uint32_t p_node = unary();
  if (!is_const(p_node)) fail(column, "a unit's power must be a constant");
  const double p = nodes_[p_node].value;
  if (!whole_within(p, 100)) fail(column, "a unit's power must be a whole number, not " + format::shortest(p));
  const int n = static_cast<int>(p);
  const double base = unit->rule == Unit::Divide ? 1 / unit->factor : unit->factor;
  // Unit exponents are 0 or 1 and n is within 100, so both products fit int8.
  const Dim dim{static_cast<std::int8_t>(unit->dim.length * n), static_cast<std::int8_t>(unit->dim.angle * n)};
  return constant(v * ops::power(base, n), dim, number_token.column);
}

std::uint32_t Parser::primary() {
  const Token& t = take();
  if (t.kind == TokenKind::Number) return literal(t);
  // Lookup order: a call when "(" follows, then pi, then units, then scope slots, then the errors.
  // A bare unit such as "mm" stands for one of it, here 1000.
  if (t.kind == TokenKind::Name) {
    if (at_op('(')) return call(t);
    if (t.text == "pi") return constant(pi, number, t.column);
    if (const Unit* unit = find_unit(t.text)) {
      const double one = unit->rule == Unit::Divide ? 1 / unit->factor : unit->factor;
      return constant(one, unit->dim, t.column);
    }
    // A Load takes the slot's declared dimension as its kind; an empty one makes it zero.
    if (const auto slot = scope_.find(t.text)) {
      Node n;
      n.type = NodeType::Load;
      n.index = static_cast<std::uint32_t>(*slot);
      n.kind = scope_.entries()[*slot].dim;
      n.column = t.column;
      return add(n);
    }
    if (find_function(t.text) || t.text == "if" || t.text == "piecewise") {
      fail(t.column, fmt::format("{} is a function: {}(...)", format::excerpt(t.text), format::excerpt(t.text)));
    }
    fail(t.column, fmt::format("unknown name \"{}\"", format::excerpt(t.text)));
  }
  if (t.kind == TokenKind::Op && t.op == '(') {
    // Parentheses restart at comparison, so a comparison may sit inside them.
    const std::uint32_t inner = comparison();
    expect(')', "\")\"");
    return inner;
  }
  fail(t.column, "expected a number, a name or \"(\", found " + found(t));
}

std::uint32_t Parser::call(const Token& name_token) {
  take();  // "("
  std::vector<std::uint32_t> args;
  while (true) {
    // Each argument is a full comparison; an empty list "f()" fails in primary on the ")".
    args.push_back(comparison());
    if (at_op(',')) {
      take();
      continue;
    }
    expect(')', "\",\" or \")\"");
    break;
  }
  const std::string& fname = name_token.text;
  const std::uint32_t column = name_token.column;
  const std::size_t count = args.size();
  if (fname == "if") {
    if (count != 3) fail(column, fmt::format("if takes 3 arguments, got {}", count));
    return branch(args[0], args[1], args[2], column);
  }
  if (fname == "piecewise") {
    if (count < 3 || count % 2 == 0) {
      fail(column, fmt::format("piecewise takes conditions and values in pairs and a last value, an odd number of "
                               "at least 3 arguments, got {}",
                               count));
    }
    std::uint32_t result = args.back();
    // Builds from the right: piecewise(c1, v1, c2, v2, d) becomes if(c1, v1, if(c2, v2, d)). With
    // 5 arguments k takes 4, then 2, and stops at 0.
    for (std::size_t k = count - 1; k >= 2; k -= 2) result = branch(args[k - 2], args[k - 1], result, column);
    return result;
  }
  const Function* f = find_function(fname);
  if (!f) fail(column, fmt::format("unknown function \"{}\"", format::excerpt(fname)));
  if (count != static_cast<std::size_t>(f->arguments)) {
    fail(column, fmt::format("{} takes {} argument{}, got {}", fname, f->arguments, f->arguments == 1 ? "" : "s", count));
  }
  Node n;
  n.type = f->type;
  n.code = f->code;
  n.count = static_cast<std::uint8_t>(count);
  n.column = column;
  for (std::size_t k = 0; k < count; ++k) n.operands[k] = args[k];
  // args is never empty, because the loop above pushes an argument before it checks for a comma.
  const Kind a = nodes_[args[0]].kind;
  const std::uint32_t a_column = nodes_[args[0]].column;
  if (f->type == NodeType::Unary) {
    const auto c = static_cast<U>(f->code);
    // Trigonometric functions and sinc accept an angle or a plain number and return a number; the
    // inverse functions below return an angle.
    if (c == U::Sin || c == U::Cos || c == U::Tan || c == U::Sinc) {
      if (a && !(a->length == 0 && (a->angle == 0 || a->angle == 1))) {
        fail(a_column, fmt::format("{} takes an angle or a number, not {}", fname, name(a)));
      }
      n.kind = number;
    } else if (c == U::Exp || c == U::Ln || c == U::Log10 || c == U::Erf || c == U::Tanh || c == U::Asin ||
               c == U::Acos || c == U::Atan) {
      if (a && *a != number) fail(a_column, fmt::format("{} takes a number, not {}", fname, name(a)));
      n.kind = (c == U::Asin || c == U::Acos || c == U::Atan) ? Kind(angle) : Kind(number);
    } else if (c == U::Sqrt) {
      if (a && (a->length % 2 != 0 || a->angle % 2 != 0)) fail(a_column, fmt::format("sqrt of {} has no unit", name(a)));
      // sqrt halves even exponents: {2,0} gives {1,0}, while {1,0} is refused.
      n.kind = a ? Kind(Dim{static_cast<std::int8_t>(a->length / 2), static_cast<std::int8_t>(a->angle / 2)}) : Kind();
    } else {
      // Abs, floor, ceil and round keep their argument's kind.
      n.kind = a;
    }
  } else if (f->type == NodeType::Call2) {
    const Kind b = nodes_[args[1]].kind;
    if (!of_a_kind(a, b)) {
      fail(nodes_[args[1]].column, fmt::format("{} takes two of a kind, not {} and {}", fname, name(a), name(b)));
    }
    // atan2 gives an angle; min and max give the merged kind of their arguments.
    n.kind = static_cast<C2>(f->code) == C2::Atan2 ? Kind(angle) : merge(a, b);
  } else {
    for (std::size_t k = 1; k < 3; ++k) {
      const Kind other = nodes_[args[k]].kind;
      if (!of_a_kind(a, other)) {
        fail(nodes_[args[k]].column,
             fmt::format("{} takes three of a kind, not {} and {}", fname, name(a), name(other)));
      }
    }
    // clamp keeps the merged kind of all three arguments; smoothstep returns a number.
    n.kind = static_cast<C3>(f->code) == C3::Clamp ? merge(merge(a, nodes_[args[1]].kind), nodes_[args[2]].kind)
                                                  : Kind(number);
  }
  return fold(add(n));
}

std::uint32_t Parser::binary(ops::Infix operation, std::uint32_t left, std::uint32_t right, Kind kind,
                             std::uint32_t column) {
  Node n;
  n.type = NodeType::Infix;
  n.code = code(operation);
  n.count = 2;
  n.operands[0] = left;
  n.operands[1] = right;
  n.kind = kind;
  n.column = column;
  return fold(add(n));
}

std::uint32_t Parser::branch(std::uint32_t condition, std::uint32_t if_true, std::uint32_t if_false,
                             std::uint32_t column) {
  const Kind a = nodes_[if_true].kind;
  const Kind b = nodes_[if_false].kind;
  if (!of_a_kind(a, b)) {
    fail(nodes_[if_false].column,
         fmt::format("the two values of an if must be of a kind, not {} and {}", name(a), name(b)));
  }
  // A constant condition picks its branch now, and any nonzero value, negative included, counts as
  // true.
  if (is_const(condition)) return nodes_[condition].value != 0 ? if_true : if_false;
  Node n;
  n.type = NodeType::If;
  n.count = 3;
  n.operands[0] = condition;
  n.operands[1] = if_true;
  n.operands[2] = if_false;
  n.kind = merge(a, b);
  n.column = column;
  return add(n);
}

std::uint32_t Parser::fold(std::uint32_t index) {
  // A copy, because the slot is overwritten below.
  const Node n = nodes_[index];
  for (std::uint8_t k = 0; k < n.count; ++k)
    if (!is_const(n.operands[k])) return index;
  const auto v = [&](int k) { return nodes_[n.operands[k]].value; };
  double value;
  // Types without an ops function take the default and are kept as they are.
  switch (n.type) {
    case NodeType::Unary: value = ops::unary(static_cast<ops::Unary>(n.code), v(0)); break;
    case NodeType::Infix: value = ops::infix(static_cast<ops::Infix>(n.code), v(0), v(1)); break;
    case NodeType::Call2: value = ops::call2(static_cast<ops::Call2>(n.code), v(0), v(1)); break;
    case NodeType::Call3: value = ops::call3(static_cast<ops::Call3>(n.code), v(0), v(1), v(2)); break;
    default: return index;
  }
  // A non-finite result stays unfolded, so that evaluation reports it.
  if (!std::isfinite(value)) return index;
  // The folded node keeps the original's kind and column, so later errors still point at the
  // operator or call.
  Node c;
  c.type = NodeType::Const;
  c.value = value;
  c.kind = n.kind;
  c.column = n.column;
  nodes_[index] = c;
  return index;
}

}  // namespace quarnelite::expr::parse
