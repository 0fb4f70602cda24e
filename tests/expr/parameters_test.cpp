/*
 * Checks parameter definitions for the expression language. Scope holds seven built-in entries,
 * then user names in definition order. Parameters::make parses each named expression, orders the
 * parameters so that each comes after those it uses, and evaluates them into a values vector
 * indexed by scope slot. Errors carry the parameter's name, or an empty name for a cycle among
 * several. with() returns a re-evaluated copy with one parameter pinned to a number.
 */
#include "expr/parameters.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnelite::expr {
namespace {

using List = std::vector<std::pair<std::string, std::string>>;

// Maps each position in order() through its entry's slot to the scope name, so the test can
// compare readable names.
std::vector<std::string> order_names(const Parameters& p) {
  std::vector<std::string> names;
  for (const std::size_t k : p.order()) names.push_back(p.scope().entries()[p.entries()[k].slot].name);
  return names;
}

TEST(Scope, DefineRules) {
  Scope scope = Scope::make();
  // Seven built-in entries occupy slots 0 to 6, entry 4 being s with the dimension of a length;
  // user names start at slot 7.
  ASSERT_EQ(scope.size(), 7u);
  EXPECT_EQ(scope.entries()[4].name, "s");
  EXPECT_EQ(scope.entries()[4].dim, (Dim{1, 0}));
  std::size_t slot = 7;
  // Names are case-sensitive: X and Pi are free even though x and pi are reserved, and e is not
  // reserved.
  for (const char* good : {"X", "Pi", "e", "w_2", "_w"}) EXPECT_EQ(scope.define(good, std::nullopt), slot++) << good;
  // Letters are ASCII only, so é and µ are refused, and so is the empty name.
  for (const char* bad : {"2w", "w-2", "wé", "µm", ""}) {
    EXPECT_EQ(scope.define(bad, std::nullopt).error(),
              "\"" + std::string(bad) + "\" isn't a name: a letter or _ followed by letters, digits and _");
  }
  for (const char* own : {"pi", "x", "um", "deg", "if", "sin", "piecewise", "smoothstep"}) {
    EXPECT_EQ(scope.define(own, std::nullopt).error(),
              "\"" + std::string(own) + "\" is the expression language's own (a function, unit, constant or coordinate)");
  }
  EXPECT_EQ(scope.define("X", std::nullopt).error(), "\"X\" is defined twice");
}

TEST(Dim, Words) {
  const std::pair<Dim, const char*> cases[] = {
      {{0, 0}, "a number"},     {{0, 1}, "an angle"},     {{0, 2}, "angle^2"},         {{1, 0}, "a length"},
      {{2, 0}, "an area"},      {{-1, 0}, "an inverse length"}, {{3, 0}, "length^3"}, {{-2, 0}, "length^-2"},
      {{1, 1}, "length^1 angle^1"}, {{-1, -1}, "length^-1 angle^-1"}, {{0, -3}, "angle^-3"}};
  for (const auto& [dim, words] : cases) EXPECT_EQ(dim.name(), words);
  EXPECT_EQ(ExprError::at(5, "division by zero").text(), "column 5: division by zero");
}

TEST(Parameters, OrderAndValues) {
  const auto none = Parameters::none();
  const auto empty = Parameters::make({});
  ASSERT_TRUE(empty);
  // No parameters still gives one zero value per built-in slot, the same as Parameters::none().
  EXPECT_EQ(empty->values(), std::vector<double>(7, 0.0));
  EXPECT_EQ(none.values(), empty->values());
  EXPECT_TRUE(empty->order().empty());

  // Parameters come after the ones they use and otherwise keep list order. In the third list, b
  // and q use nothing and stay in list order, then a follows q.
  const std::pair<List, std::vector<std::string>> orders[] = {
      {{{"a", "b + 1"}, {"b", "2"}}, {"b", "a"}},
      {{{"a", "1"}, {"b", "1"}, {"c", "a"}}, {"a", "b", "c"}},
      // (z itself is a coordinate, so another last name stands for it.)
      {{{"a", "q"}, {"b", "1"}, {"q", "1"}}, {"b", "q", "a"}},
  };
  for (const auto& [list, order] : orders) {
    const auto p = Parameters::make(list);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(order_names(*p), order);
  }
  const auto p = Parameters::make({{"w", "500 nm"}, {"h", "w / 2 + x"}, {"n", "3"}});
  ASSERT_TRUE(p);
  // Lengths are in micrometres, so 500 nm is 0.5, and h = 0.5 / 2 + 0 = 0.25.
  EXPECT_EQ(p->values()[7], 0.5);
  EXPECT_EQ(p->values()[8], 0.25);  // coordinates evaluate as 0
  EXPECT_EQ(p->values()[9], 3);
  EXPECT_EQ(std::get<std::optional<Dim>>(p->dim("h")), (Dim{1, 0}));
  // A coordinate, an unknown name and the empty name are all NotAParameter, while h yields its
  // dimension.
  EXPECT_TRUE(std::holds_alternative<Parameters::NotAParameter>(p->dim("x")));
  EXPECT_TRUE(std::holds_alternative<Parameters::NotAParameter>(p->dim("nope")));
  EXPECT_TRUE(std::holds_alternative<Parameters::NotAParameter>(p->dim("")));
  const auto zero = Parameters::make({{"zz", "0"}});
  ASSERT_TRUE(zero);
  // A bare 0 has no kind, so its dimension is nullopt rather than a number.
  EXPECT_EQ(std::get<std::optional<Dim>>(zero->dim("zz")), std::nullopt);
}

TEST(Parameters, Errors) {
  // A parameter that uses only itself is named with "uses itself". A cycle through several
  // parameters has an empty name, lists every parameter left unordered (d too, which only uses a)
  // and shows one cycle path. When a's self-use sits inside a larger cycle, the path shown is a ->
  // a.
  const std::pair<List, ParameterError> cases[] = {
      {{{"a", "a + 1"}}, {"a", "uses itself: a = a + 1"}},
      {{{"a", "b"}, {"b", "a"}}, {"", "the parameters a and b use each other in a cycle: a -> b -> a"}},
      {{{"a", "b"}, {"b", "c"}, {"c", "b"}, {"d", "a"}},
       {"", "the parameters a, b, c and d use each other in a cycle: b -> c -> b"}},
      {{{"a", "a + b"}, {"b", "a"}}, {"", "the parameters a and b use each other in a cycle: a -> a"}},
      {{{"ok", "1"}, {"bad", "1 + #"}}, {"bad", "column 5: unexpected \"#\""}},
      {{{"w", "1 um"}, {"v", "w + 1"}}, {"v", "column 3: can't add a number to a length"}},
      {{{"w", "0"}, {"v", "1 / w"}}, {"v", "column 3: division by zero"}},
      {{{"w", "-1"}, {"v", "ln(w)"}}, {"v", "column 1: the logarithm of -1, which isn't positive"}},
      {{{"2w", "1"}}, {"2w", "\"2w\" isn't a name: a letter or _ followed by letters, digits and _"}},
      {{{"pi", "1"}}, {"pi", "\"pi\" is the expression language's own (a function, unit, constant or coordinate)"}},
      {{{"a", "1"}, {"a", "2"}}, {"a", "\"a\" is defined twice"}},
  };
  for (const auto& [list, error] : cases) {
    const auto p = Parameters::make(list);
    ASSERT_FALSE(p) << list.front().second;
    EXPECT_EQ(p.error(), error) << p.error().name << ": " << p.error().message;
  }
}

TEST(Parameters, Pinning) {
  const auto p = Parameters::make({{"a", "2 * b"}, {"b", "1 um"}});
  ASSERT_TRUE(p);
  // with() returns a new Parameters with b fixed to 3 and re-evaluates a = 2 * 3 = 6.
  const auto pinned = p->with("b", 3);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->values()[7], 6);
  EXPECT_EQ(pinned->values()[8], 3);
  EXPECT_EQ(p->values()[7], 2);  // the original is untouched
  EXPECT_EQ(p->values()[8], 1);
  // A second pin of the same parameter replaces the first; pins of others stay.
  const auto twice = pinned->with("b", 4)->with("a", 1);
  // Re-pinning b replaces its override in place at slot 8, and a's pin is appended after it,
  // setting slot 7 to 1 whatever its expression.
  EXPECT_EQ(twice->overrides(), (std::vector<std::pair<std::size_t, double>>{{8, 4}, {7, 1}}));
  EXPECT_EQ(twice->values()[7], 1);

  EXPECT_EQ(p->with("x", 1).error(), (ParameterError{"x", "isn't a parameter"}));
  EXPECT_EQ(p->with("q", 1).error(), (ParameterError{"q", "isn't a parameter"}));
  // Non-finite pins are refused, and the message writes the value as NaN or -inf.
  EXPECT_EQ(p->with("b", std::numeric_limits<double>::quiet_NaN()).error(), (ParameterError{"b", "can't be set to NaN"}));
  EXPECT_EQ(p->with("b", -std::numeric_limits<double>::infinity()).error(), (ParameterError{"b", "can't be set to -inf"}));
  // A pin that makes another parameter fail reports that one.
  const auto q = Parameters::make({{"w", "1"}, {"v", "1 / w"}});
  // Pinning w to 0 re-runs v = 1 / w, and the error names v with the column of its /.
  EXPECT_EQ(q->with("w", 0).error(), (ParameterError{"v", "column 3: division by zero"}));
}

}  // namespace
}  // namespace quarnelite::expr
