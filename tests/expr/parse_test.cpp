/*
 * Checks the expression language end to end. lex turns text into tokens with 1-based character
 * columns. Expr::parse checks names, kinds (powers of length and angle) and nesting against a
 * Scope, then compiles a program of steps, which run evaluates over a values vector indexed by
 * scope slot. Parse errors and run-time refusals both report the column of the token at fault. The
 * tests fix the accepted syntax, unit scaling to micrometres, constant folding, the nesting and
 * stack limits, and the numeric refusals.
 */
#include "expr/parse/expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "expr/parse/lex.hpp"

namespace quarnelite::expr::parse {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The coordinates, then w, a number, a, b, c, e without a kind and n, a number.
Scope test_scope() {
  // Scope::make supplies slots 0 to 6, so the defines below take slots 7 to 12 in order, matching
  // the constants after this function.
  Scope scope = Scope::make();
  (void)scope.define("w", Dim{0, 0});
  for (const char* name : {"a", "b", "c", "e"}) (void)scope.define(name, std::nullopt);
  (void)scope.define("n", Dim{0, 0});
  return scope;
}
// These must follow test_scope's define order, with w in the first slot after the seven built-ins.
constexpr std::uint32_t W = 7, A = 8, B = 9, C = 10, E = 11;

std::string describe(const std::expected<Expr, ExprError>& e) {
  // Renders a failed parse with its column, or a successful one with its kind, for test failure
  // output.
  if (!e) return "error at " + std::to_string(e.error().column) + ": " + e.error().message;
  return "kind " + name(e->kind());
}

struct Good {
  const char* text;
  double value;
  Kind kind;
};

TEST(Parse, ValuesAndKinds) {
  const Dim number{0, 0}, length{1, 0}, area{2, 0}, angle{0, 1};
  // Lengths scale to micrometres (500 nm = 0.5, 1.5 mm = 1500). A unit's power binds before the
  // number multiplies, so 500 nm^2 is 500 × 1e-6 = 0.0005 while (2 um)^2 is 4. Also -2^2 = -4 and
  // 2^3^2 = 2^9 = 512, so powers bind tighter than signs and group to the right. round goes half
  // away from zero, a comparison yields 1, a bare 0 has no kind, and 0 + 2 um takes the length's
  // kind.
  const Good cases[] = {
      {"2um", 2, length},        {"2 um", 2, length},      {"2 µm", 2, length},     {"500 nm", 0.5, length},
      {"1.5 mm", 1500, length},  {"90 deg", 1.5707963267948966, angle},             {"um", 1, length},
      {"nm^2", 0.000001, area},  {"2 um^2", 2, area},      {"(2 um)^2", 4, area},   {"500 nm^2", 0.0005, area},
      {"-2^2", -4, number},      {"2^3^2", 512, number},   {"2^-1", 0.5, number},   {"2**3", 8, number},
      {"3·4", 12, number},       {"3×4", 12, number},      {"7−2", 5, number},      {"1 < 2", 1, number},
      {"0 + 2 um", 2, length},   {"pi + 30 deg", 3.141592653589793 + 0.5235987755982988, angle},
      {"sqrt(4 um^2)", 2, length}, {"(um^2)^0.5", 1, length}, {"clamp(0, 1 um, 2)", 1, length},
      {"if(1, 2, 3)", 2, number}, {"if(0, 2, 3)", 3, number}, {"round(2.5)", 3, number},
      {"round(-2.5)", -3, number}, {"round(0.49999999999999994)", 0, number}, {"sinc(0)", 1, number},
      {"clamp(5, 0, 1)", 1, number}, {"- -3", 3, number},  {"+-+2", -2, number},    {"0", 0, std::nullopt},
      {"asin(0.5)", std::asin(0.5), angle}, {"1e400", inf, number}, {"1 um^-1 * 2 um", 2, number},
      {".5e1", 5, number},       {"1.", 1, number},        {"erf(0)", 0, number},   {"atan2(1 um, 1 um)", std::atan2(1, 1), angle},
  };
  const Scope scope = test_scope();
  const std::vector<double> values(scope.size(), 0.0);
  for (const auto& c : cases) {
    const auto e = Expr::parse(c.text, scope);
    ASSERT_TRUE(e) << c.text << ": " << describe(e);
    EXPECT_EQ(e->kind(), c.kind) << c.text << ": " << describe(e);
    const auto v = e->run(values);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // Constants fold: one step.
  EXPECT_EQ(Expr::parse("1+2*3", scope)->program(), (std::vector<Instruction>{{{Step::Tag::Const, 7, 0}, 2}}));
  // 0 divided by a number keeps 0's lack of kind; with w = 0 this same text is refused at run time
  // instead.
  const auto zero = Expr::parse("0/w", scope);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->kind(), std::nullopt);
}

struct Bad {
  const char* text;
  std::uint32_t column;
  const char* message;
};

TEST(Parse, ErrorsWithColumns) {
  // Columns are 1-based character positions of the token at fault. In clamp(1 um, 0, 2) the
  // kindless 0 at column 13 is accepted and the mismatch is reported at the 2 in column 16. In µm
  // + x + # the two-byte µ counts as one column, which puts # at 10. Comparisons do not chain,
  // constant division by zero is caught while parsing, and an exponent outside -128 to 127 is
  // reported at the operator that produces it.
  const Bad cases[] = {
      {"2 um^0.5", 5, "a unit's power must be a whole number, not 0.5"},
      {"1 um^101", 5, "a unit's power must be a whole number, not 101"},
      {"1 um^n", 5, "a unit's power must be a constant"},
      {"1 < 2 < 3", 7, "expected an operator or the end, found \"<\""},
      {"(1 < 2 < 3)", 8, "expected \")\", found \"<\""},
      {"1 + 2 um", 3, "can't add a length to a number"},
      {"2 um - 1 rad", 6, "can't subtract an angle from a length"},
      {"1 um < 1 rad", 6, "can't compare a length with an angle"},
      {"1/0", 2, "division by zero"},
      {"w/(2-2)", 2, "division by zero"},
      {"w/0", 2, "division by zero"},
      {"(1+2) um", 7, "expected an operator or the end, found \"um\""},
      {"w um", 3, "expected an operator or the end, found \"um\""},
      {"sin(1 um)", 5, "sin takes an angle or a number, not a length"},
      {"exp(1 rad)", 5, "exp takes a number, not an angle"},
      {"sqrt(2 um)", 6, "sqrt of a length has no unit"},
      {"um^0.5", 4, "a length to the power 0.5 isn't a whole power of a unit"},
      {"um^n", 4, "a length can be raised only to a constant power, its dimension depends on it"},
      {"2^(1 um)", 4, "an exponent must be a number, not a length"},
      {"min(1 um, 2)", 11, "min takes two of a kind, not a length and a number"},
      {"clamp(1 um, 0, 2)", 16, "clamp takes three of a kind, not a length and a number"},
      {"if(1, 2 um, 3)", 13, "the two values of an if must be of a kind, not a length and a number"},
      {"if(1, 2)", 1, "if takes 3 arguments, got 2"},
      {"sin(1, 2)", 1, "sin takes 1 argument, got 2"},
      {"clamp(1, 2)", 1, "clamp takes 3 arguments, got 2"},
      {"piecewise(1, 2)", 1,
       "piecewise takes conditions and values in pairs and a last value, an odd number of at least 3 arguments, got 2"},
      {"sin", 1, "sin is a function: sin(...)"},
      {"piecewise", 1, "piecewise is a function: piecewise(...)"},
      {"foo(1)", 1, "unknown function \"foo\""},
      {"foo(1 +)", 8, "expected a number, a name or \"(\", found \")\""},
      {"f()", 3, "expected a number, a name or \"(\", found \")\""},
      {"zz", 1, "unknown name \"zz\""},
      {"", 1, "is empty"},
      {"   ", 1, "is empty"},
      {"1 +", 4, "expected a number, a name or \"(\", found the end"},
      {"(1", 3, "expected \")\", found the end"},
      {"min(1 2)", 7, "expected \",\" or \")\", found \"2\""},
      {"1.2.3", 1, "\"1.2.3\" isn't a number"},
      {"2e", 2, "expected an operator or the end, found \"e\""},
      {"a = 1", 3, "unexpected \"=\""},
      {"!a", 1, "unexpected \"!\""},
      {"µm + x + #", 10, "unexpected \"#\""},
      {"um^100 * um^100", 8, "length^100 times length^100 leaves the exponents a dimension can hold, -128 to 127"},
      {"1/um^100/um^100", 9, "length^-100 divided by length^100 leaves the exponents a dimension can hold, -128 to 127"},
  };
  const Scope scope = test_scope();
  for (const auto& c : cases) {
    const auto e = Expr::parse(c.text, scope);
    ASSERT_FALSE(e) << c.text;
    EXPECT_EQ(e.error(), ExprError::at(c.column, c.message)) << c.text << ": " << describe(e);
  }
}

TEST(Parse, ColumnsCountCharacters) {
  // µ counts as one column, so + is at column 4 although it starts at the fourth byte past a
  // two-byte letter.
  const auto tokens = lex("µm + x");
  ASSERT_TRUE(tokens);
  EXPECT_EQ((*tokens)[1].column, 4u);
  EXPECT_EQ((*tokens)[3].column, 7u);  // End, one past the last character
  // identifiers lists the name tokens in order, function names and names with non-ASCII characters
  // such as w² and µm included.
  EXPECT_EQ(identifiers(*lex("w2 + w² * sin(µm)")), (std::vector<std::string>{"w2", "w²", "sin", "µm"}));
  // Unicode white space is skipped; an ideographic space counts as one column.
  EXPECT_EQ((*lex("1\u3000+\u00a02"))[1].column, 3u);
}

TEST(Parse, NestingIsBounded) {
  const Scope scope = test_scope();
  std::string calls, powers = "2";
  // Each kind of nesting goes far past the 200-level limit: parentheses, signs, powers and calls.
  for (int k = 0; k < 100000; ++k) powers += "^2";
  for (int k = 0; k < 50000; ++k) calls += "sin(";
  calls += "1" + std::string(50000, ')');
  const std::string deep[] = {std::string(100000, '(') + "1" + std::string(100000, ')'),
                              std::string(100000, '-') + "1", powers, calls};
  for (const std::string& text : deep) {
    const auto e = Expr::parse(text, scope);
    ASSERT_FALSE(e) << text.substr(0, 10);
    EXPECT_EQ(e.error().message, "is nested too deeply: more than 200 levels of parentheses, calls, signs and powers");
  }
  // The depth check stops at the 201st parenthesis, so the column is 201 even with no closing
  // parentheses.
  EXPECT_EQ(Expr::parse(std::string(100000, '(') + "1", scope).error().column, 201u);
  // A run of plus signs is skipped, not nested.
  EXPECT_TRUE(Expr::parse(std::string(100000, '+') + "1", scope));
  // Two hundred levels of parentheses around one value are fine.
  EXPECT_TRUE(Expr::parse(std::string(150, '(') + "w" + std::string(150, ')'), scope));
  // A long left-nested sum is a deep tree but needs two values at once.
  std::string sum = "w";
  // With 100001 terms, a left-nested sum never holds more than two values, so it stays within the
  // 64-value stack limit and, with w = 1, sums to 100001.
  for (int k = 0; k < 100000; ++k) sum += "+w";
  const auto e = Expr::parse(sum, scope);
  ASSERT_TRUE(e);
  std::vector<double> values(scope.size(), 0.0);
  values[W] = 1;
  EXPECT_EQ(*e->run(values), 100001.0);
}

// Builds w+(w+(...w)) with names copies of w; each open addition keeps its left w waiting, so
// evaluating it needs names values at once.
std::string right_nested(int names) {
  std::string s;
  for (int k = 0; k < names - 1; ++k) s += "w+(";
  s += "w";
  s += std::string(names - 1, ')');
  return s;
}

TEST(Program, StepsJumpsAndBounds) {
  const Scope scope = test_scope();
  using T = Step::Tag;
  const auto abc = Expr::parse("a+b*c", scope);
  ASSERT_TRUE(abc);
  // Postfix order: three loads, then b * c as Infix 2, then the addition as Infix 0.
  const std::vector<Step> expected{{T::Load, 0, A}, {T::Load, 0, B}, {T::Load, 0, C}, {T::Infix, 0, 2}, {T::Infix, 0, 0}};
  std::vector<Step> program;
  for (const auto& in : abc->program()) program.push_back(in.step);
  EXPECT_EQ(program, expected);
  EXPECT_EQ(abc->steps(), expected);
  EXPECT_EQ(abc->used(), (std::vector<std::uint32_t>{A, B, C}));
  // Step 3, the multiplication, records column 4, the * in a+b*c.
  EXPECT_EQ(abc->program()[3].column, 4u);

  const auto branch = Expr::parse("if(w, a, b)", scope);
  ASSERT_TRUE(branch);
  std::vector<Step> jumps;
  for (const auto& in : branch->program()) jumps.push_back(in.step);
  // program() turns if into jumps whose targets are step indices: JumpIfZero to 4 lands on Load B,
  // and Jump to 5 goes past the end. steps() keeps the tree form with a single If.
  EXPECT_EQ(jumps, (std::vector<Step>{{T::Load, 0, W}, {T::JumpIfZero, 0, 4}, {T::Load, 0, A}, {T::Jump, 0, 5}, {T::Load, 0, B}}));
  EXPECT_EQ(branch->steps(), (std::vector<Step>{{T::Load, 0, W}, {T::Load, 0, A}, {T::Load, 0, B}, {T::If, 0, 0}}));
  std::vector<double> values(scope.size(), 0.0);
  values[A] = 10;
  values[B] = 20;
  // Only an exact zero picks the else value; NaN and -1 both take the first branch.
  for (const auto& [w, result] : {std::pair{0.0, 20.0}, {nan, 10.0}, {-1.0, 10.0}}) {
    values[W] = w;
    EXPECT_EQ(*branch->run(values), result) << w;
  }

  // 64 values at once are allowed and 65 are refused, with the error at column 1.
  EXPECT_TRUE(Expr::parse(right_nested(64), scope));
  const auto deep = Expr::parse(right_nested(65), scope);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), ExprError::at(1, "is nested too deeply: it needs more than 64 values at once"));
  // In steps form the if holds c and 1 beside its third operand, so 2 + 62 = 64 values fit and 2 +
  // 63 = 65 do not.
  EXPECT_TRUE(Expr::parse("if(c, 1, " + right_nested(62) + ")", scope));
  EXPECT_FALSE(Expr::parse("if(c, 1, " + right_nested(63) + ")", scope));

  // piecewise nests as if.
  const auto pw = Expr::parse("piecewise(w < 1, 1, w < 2, 2, 3)", scope);
  const auto nested = Expr::parse("if(w < 1, 1, if(w < 2, 2, 3))", scope);
  // piecewise(c1, v1, c2, v2, v3) compiles to the same steps as if(c1, v1, if(c2, v2, v3)).
  EXPECT_EQ(pw->steps(), nested->steps());
  for (const double w : {0.5, 1.5, 2.5}) {
    values[W] = w;
    EXPECT_EQ(*pw->run(values), w < 1 ? 1 : w < 2 ? 2 : 3);
  }
}

TEST(Program, RefusalsAtTheirColumn) {
  const Scope scope = test_scope();
  struct Case {
    const char* text;
    double w;
    std::uint32_t column;
    const char* message;
  };
  // All of these parse, constant arguments included, and fail only when run; the column is the
  // function name's or the operator's. Overflow means finite operands giving an infinite result,
  // such as 1e300 × 1e300. smoothstep with equal edges is refused here with e = 1 and w = 1, where
  // w sits on the edge.
  const Case cases[] = {
      {"ln(w)", 0, 1, "the logarithm of 0, which isn't positive"},
      {"ln(w)", -1, 1, "the logarithm of -1, which isn't positive"},
      {"2 * log10(w)", -1, 5, "the logarithm of -1, which isn't positive"},
      {"asin(w)", 2, 1, "2 is outside [-1, 1]"},
      {"sqrt(w)", -4, 1, "sqrt of a negative number, -4"},
      {"exp(w)", 1000, 1, "1000 is outside the function's domain"},
      {"1/w", 0, 2, "division by zero"},
      {"0/w", 0, 2, "division by zero"},
      {"w/1e-320", 1, 2, "overflow"},
      {"1e300*w", 1e300, 6, "overflow"},
      {"w+1e308", 1e308, 2, "overflow"},
      {"w^(1/3)", -8, 2, "-8 to the power 0.3333333333333333 isn't a number"},
      {"2^w", 2000, 2, "2 to the power 2000 isn't a number"},
      {"w^-2", 0, 2, "0 to the power -2 isn't a number"},
      {"smoothstep(e, e, w)", 1, 1, "smoothstep's two edges are the same"},
      {"ln(0)", 0, 1, "the logarithm of 0, which isn't positive"},
      {"asin(2)", 0, 1, "2 is outside [-1, 1]"},
      {"2^2000", 0, 2, "2 to the power 2000 isn't a number"},
  };
  for (const auto& c : cases) {
    const auto e = Expr::parse(c.text, scope);
    ASSERT_TRUE(e) << c.text << ": " << describe(e);
    std::vector<double> values(scope.size(), 0.0);
    values[W] = c.w;
    values[E] = 1;
    const auto v = e->run(values);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), ExprError::at(c.column, c.message)) << c.text;
  }
  // No refusal for values passed in, NaN rules of min/max/clamp, smoothstep off the edges.
  std::vector<double> values(scope.size(), 0.0);
  values[W] = inf;
  values[E] = 1;
  // An infinite input passes through addition; overflow is reported only when finite operands
  // produce infinity.
  EXPECT_EQ(*Expr::parse("w + 1", scope)->run(values), inf);
  values[W] = nan;
  // min takes the non-NaN operand, and clamp(NaN, 1, 0) returns its third argument, 0.
  EXPECT_EQ(*Expr::parse("min(w, 1)", scope)->run(values), 1);
  EXPECT_EQ(*Expr::parse("clamp(w, 1, 0)", scope)->run(values), 0);
  values[W] = 2;
  // With both edges at 1, w = 2 lies past them and gives 1, and w = 0 lies before them and gives
  // 0.
  EXPECT_EQ(*Expr::parse("smoothstep(e, e, w)", scope)->run(values), 1);
  values[W] = 0;
  EXPECT_EQ(*Expr::parse("smoothstep(e, e, w)", scope)->run(values), 0);
}

TEST(Program, ErfAgreesWithTheLibrary) {
  const Scope scope = test_scope();
  const auto e = Expr::parse("erf(w)", scope);
  std::vector<double> values(scope.size(), 0.0);
  for (const double x : {0.5, 1.0, 2.0, 3.0, 4.0, 1e-10, 2.9999, 6.4999}) {
    values[W] = x;
    const double ours = *e->run(values);
    // Each sample must be within 4 ulps of std::erf relative to its size, and negating x must
    // negate the result exactly.
    EXPECT_NEAR(ours, std::erf(x), 4 * std::numeric_limits<double>::epsilon() * std::fabs(std::erf(x))) << x;
    values[W] = -x;
    EXPECT_EQ(*e->run(values), -ours);
  }
  values[W] = 1;
  EXPECT_NEAR(*e->run(values), 0.8427007929497149, 2e-16);
  // From 6.5 on, the result is exactly 1.
  EXPECT_EQ(*Expr::parse("erf(6.5)", scope)->run(values), 1);
  EXPECT_EQ(*Expr::parse("erf(100)", scope)->run(values), 1);
  values[W] = -0.0;
  // erf(−0) keeps the sign of zero.
  EXPECT_TRUE(std::signbit(*e->run(values)));
}

}  // namespace
}  // namespace quarnelite::expr::parse
