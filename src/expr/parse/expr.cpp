/*
 * Turns a token stream into a compiled expression and runs it. Expr::parse lexes the text and
 * builds a tree with Parser. Emit then walks that tree in post-order and writes two outputs: a
 * jump program that computes only the taken branch of an "if", and a flat step list without jumps.
 * parse refuses any expression whose worst stack depth, under either form, exceeds 64 values.
 * Expr::run interprets the jump program on a fixed array of 64 values. run refuses any operation
 * that turns finite operands into a non-finite result, and it panics on stack states that parse
 * should have ruled out.
 */
#include "expr/parse/expr.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "expr/parse/ops.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::expr::parse {
namespace {

using Tag = Step::Tag;

// The program writer: post-order over the tree, without recursion (a long
// left-nested sum is a deep tree).
struct Emit {
  // The emitter records the slots read, once each and in first-use order. It also tracks the jump
  // program's current stack depth and the largest depth that depth reaches.
  const std::vector<Node>& nodes;
  std::vector<Instruction> program;
  std::vector<Step> steps;
  std::vector<std::uint32_t> used;
  std::size_t depth = 0, largest = 0;

  void raise() { largest = std::max(largest, depth); }
  // The depth saturates instead of wrapping, and down clamps at zero, so the depth can never go
  // below zero or wrap back to it.
  void up() {
    if (depth < std::numeric_limits<std::size_t>::max()) ++depth;
    raise();
  }
  void down(std::size_t k) {
    depth = depth > k ? depth - k : 0;
    raise();
  }
  std::uint32_t here() const { return static_cast<std::uint32_t>(program.size()); }
  // Jumps go only into the program, so the flat list holds exactly the value-producing and
  // value-consuming steps.
  void put(Step step, std::uint32_t column) {
    program.push_back(Instruction{step, column});
    if (step.tag != Tag::JumpIfZero && step.tag != Tag::Jump) steps.push_back(step);
  }

  void node(std::uint32_t root) {
    struct Frame {
      std::uint32_t node;
      int stage;
      std::uint32_t jump_if_zero, jump;
    };
    // An explicit stack of frames replaces recursion. A frame is not touched after a push_back,
    // because push_back may move the frames it holds.
    std::vector<Frame> stack{{root, 0, 0, 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Node& n = nodes[f.node];
      if (n.type == NodeType::If) {
        // An "if" is emitted as: the condition, then a JumpIfZero that pops it, then the
        // then-branch, then a Jump, then the else-branch. The depth drops by one before the
        // else-branch, because only one branch's value is ever on the stack.
        switch (f.stage++) {
          case 0: stack.push_back({n.operands[0], 0, 0, 0}); continue;
          case 1:
            down(1);
            f.jump_if_zero = here();
            put(Step{Tag::JumpIfZero, 0, 0}, n.column);
            stack.push_back({n.operands[1], 0, 0, 0});
            continue;
          case 2:
            raise();
            f.jump = here();
            put(Step{Tag::Jump, 0, 0}, n.column);
            down(1);
            stack.push_back({n.operands[2], 0, 0, 0});
            continue;
          default:
            // JumpIfZero is patched to target the instruction after the Jump, which is where the
            // else-branch starts. The Jump is patched to target the end of the "if". The If marker
            // goes only into the flat list.
            program[f.jump_if_zero].step.payload = f.jump + 1;
            program[f.jump].step.payload = here();
            steps.push_back(Step{Tag::If, 0, 0});
            stack.pop_back();
            continue;
        }
      }
      // Operands are visited left to right, so they are pushed in source order and the last one
      // ends up on top.
      if (f.stage < n.count) {
        const std::uint32_t operand = n.operands[f.stage++];
        stack.push_back({operand, 0, 0, 0});
        continue;
      }
      switch (n.type) {
        case NodeType::Const:
          put(Step{Tag::Const, n.value, 0}, n.column);
          up();
          break;
        case NodeType::Load:
          put(Step{Tag::Load, 0, n.index}, n.column);
          if (std::find(used.begin(), used.end(), n.index) == used.end()) used.push_back(n.index);
          up();
          break;
        case NodeType::Unary: put(Step{Tag::Unary, 0, n.code}, n.column); break;
        case NodeType::Infix:
          put(Step{Tag::Infix, 0, n.code}, n.column);
          down(1);
          break;
        case NodeType::Call2:
          put(Step{Tag::Call2, 0, n.code}, n.column);
          down(1);
          break;
        case NodeType::Call3:
          put(Step{Tag::Call3, 0, n.code}, n.column);
          down(2);
          break;
        case NodeType::If: break;
      }
      stack.pop_back();
    }
  }
};

// The running sum of the flat list's stack effects, and its largest value.
std::size_t flat_bound(const std::vector<Step>& steps) {
  // The effects are indexed by Tag in declaration order, and If pops condition and both branches
  // down to one value. For example, "a + b * c" flattens to Load, Load, Load, Infix, Infix, giving
  // sums 1, 2, 3, 2, 1 and a bound of 3.
  static constexpr int effect[] = {1, 1, 0, -1, -1, -2, 0, 0, -2};
  long long sum = 0, largest = 0;
  for (const Step& s : steps) {
    sum += effect[static_cast<int>(s.tag)];
    largest = std::max(largest, sum);
  }
  return static_cast<std::size_t>(largest);
}

// `args` points at the step's first operand on the stack. The message is chosen by operation, and
// any Call3 refusal falls to the smoothstep wording.
ExprError refusal(const Instruction& in, const double* args) {
  const auto& s = in.step;
  const auto text = [](double x) { return format::shortest(x); };
  std::string message;
  switch (s.tag) {
    case Tag::Unary: {
      using ops::Unary;
      const auto operation = static_cast<Unary>(s.payload);
      if (operation == Unary::Asin || operation == Unary::Acos) {
        message = text(args[0]) + " is outside [-1, 1]";
      } else if (operation == Unary::Ln || operation == Unary::Log10) {
        message = "the logarithm of " + text(args[0]) + ", which isn't positive";
      } else if (operation == Unary::Sqrt) {
        message = "sqrt of a negative number, " + text(args[0]);
      } else {
        message = text(args[0]) + " is outside the function's domain";
      }
      break;
    }
    case Tag::Infix:
      if (static_cast<ops::Infix>(s.payload) == ops::Infix::Divide) {
        message = args[1] == 0 ? "division by zero" : "overflow";
      } else if (static_cast<ops::Infix>(s.payload) == ops::Infix::Power) {
        message = text(args[0]) + " to the power " + text(args[1]) + " isn't a number";
      } else {
        message = "overflow";
      }
      break;
    default: message = "smoothstep's two edges are the same"; break;
  }
  return ExprError::at(in.column, std::move(message));
}

}  // namespace

std::expected<Expr, ExprError> Expr::parse(std::string_view text, const Scope& scope) {
  auto tokens = lex(text);
  if (!tokens) return std::unexpected(tokens.error());
  // Parse reports "is empty" when lexing yields exactly one token.
  if (tokens->size() == 1) return std::unexpected(ExprError::at(1, "is empty"));
  Parser parser(*tokens, scope);
  const auto root = parser.expr();
  if (!root) return std::unexpected(root.error());
  if (parser.current().kind != TokenKind::End) {
    return std::unexpected(ExprError::at(parser.current().column, "expected an operator or the end, found \"" +
                                                                      format::excerpt(parser.current().text) + "\""));
  }
  Emit emit{parser.nodes(), {}, {}, {}, 0, 0};
  emit.node(*root);
  // The flat list evaluates both branches of every "if", so its bound can exceed the jump
  // program's. Checking the larger of the two bounds keeps both forms within 64 values.
  const std::size_t bound = std::max(flat_bound(emit.steps), emit.largest);
  if (bound > stack_size) {
    return std::unexpected(
        ExprError::at(1, fmt::format("is nested too deeply: it needs more than {} values at once", stack_size)));
  }
  Expr e;
  e.text_ = std::string(text);
  e.program_ = std::move(emit.program);
  e.steps_ = std::move(emit.steps);
  e.used_ = std::move(emit.used);
  std::sort(e.used_.begin(), e.used_.end());
  e.kind_ = parser.nodes()[*root].kind;
  return e;
}

std::expected<double, ExprError> Expr::run(std::span<const double> values) const {
  double stack[stack_size];
  std::size_t top = 0;  // values on the stack
  const auto need = [&](std::size_t n) {
    if (top < n) panic("expression program pops an empty stack");
  };
  const std::size_t end = program_.size();
  // pc moves past the instruction before the switch runs, so a jump only has to overwrite it.
  for (std::size_t pc = 0; pc < end;) {
    const Instruction& in = program_[pc];
    const Step& s = in.step;
    ++pc;
    switch (s.tag) {
      case Tag::Const:
      case Tag::Load: {
        if (top == stack_size) panic("expression program needs more than 64 values");
        if (s.tag == Tag::Load && s.payload >= values.size()) panic("expression program loads a slot it has no value of");
        stack[top++] = s.tag == Tag::Const ? s.value : values[s.payload];
        break;
      }
      case Tag::Unary: {
        need(1);
        const double x = stack[top - 1];
        const double r = ops::unary(static_cast<ops::Unary>(s.payload), x);
        // Only a finite-to-non-finite change is refused, so an infinite or NaN operand that
        // arrives from earlier passes through without an error.
        if (std::isfinite(x) && !std::isfinite(r)) return std::unexpected(refusal(in, &stack[top - 1]));
        stack[top - 1] = r;
        break;
      }
      case Tag::Infix: {
        need(2);
        const double a = stack[top - 2], b = stack[top - 1];
        const double r = ops::infix(static_cast<ops::Infix>(s.payload), a, b);
        if (std::isfinite(a) && std::isfinite(b) && !std::isfinite(r)) return std::unexpected(refusal(in, &stack[top - 2]));
        stack[top - 2] = r;
        --top;
        break;
      }
      case Tag::Call2: {
        need(2);
        stack[top - 2] = ops::call2(static_cast<ops::Call2>(s.payload), stack[top - 2], stack[top - 1]);
        --top;
        break;
      }
      case Tag::Call3: {
        need(3);
        const double a = stack[top - 3], b = stack[top - 2], c = stack[top - 1];
        const double r = ops::call3(static_cast<ops::Call3>(s.payload), a, b, c);
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && !std::isfinite(r)) {
          return std::unexpected(refusal(in, &stack[top - 3]));
        }
        stack[top - 3] = r;
        top -= 2;
        break;
      }
      case Tag::JumpIfZero: {
        need(1);
        // A NaN condition is not equal to zero, so it takes the then-branch.
        const double c = stack[--top];
        if (c == 0) pc = s.payload;
        break;
      }
      case Tag::Jump: pc = s.payload; break;
      // If steps are written only into the flat list, so meeting one in the program breaks parse's
      // invariant.
      case Tag::If: panic("an if step in an expression program");
    }
  }
  // A well-formed program leaves exactly its one result on the stack.
  if (top != 1) panic("expression program leaves other than one value");
  return stack[0];
}

}  // namespace quarnelite::expr::parse
