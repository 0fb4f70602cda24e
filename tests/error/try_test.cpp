/*
 * Checks the error-propagation macros. QUARNELITE_RETURN_IF_ERROR returns a failing result from
 * the enclosing function. QUARNELITE_ASSIGN_OR_RETURN either returns the error or moves the value
 * into a new declaration or an existing variable. Call counters show that each wrapped expression
 * runs exactly once and that nothing after the first failure runs.
 */
#include "error/try.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "error/error.hpp"

namespace quarnelite::error {
namespace {

// Counts every call so the tests can see how often a macro evaluated its argument; negative input
// fails.
Result<int> number(int x, int& calls) {
  ++calls;
  if (x < 0) return invalid("number", "must not be negative, got " + std::to_string(x));
  return x;
}

Status non_negative(int x, int& calls) {
  QUARNELITE_RETURN_IF_ERROR(number(x, calls));
  return {};
}

Result<std::string> doubled(int x, int& calls, bool& reached_end) {
  QUARNELITE_ASSIGN_OR_RETURN(const int n, number(x, calls));
  QUARNELITE_ASSIGN_OR_RETURN(auto again, number(n, calls));  // two on consecutive lines
  reached_end = true;
  return std::to_string(n + again);
}

TEST(Try, ReturnsTheFirstErrorAndEvaluatesEachExpressionOnce) {
  int calls = 0;
  EXPECT_TRUE(non_negative(3, calls));
  EXPECT_EQ(calls, 1);
  const Status refused = non_negative(-2, calls);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid number: must not be negative, got -2");
  EXPECT_EQ(calls, 2);

  calls = 0;
  bool reached_end = false;
  EXPECT_EQ(doubled(4, calls, reached_end), "8");
  EXPECT_TRUE(reached_end);
  EXPECT_EQ(calls, 2);
  calls = 0;
  reached_end = false;
  const auto failed = doubled(-1, calls, reached_end);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "invalid number: must not be negative, got -1");
  EXPECT_FALSE(reached_end);
  // -1 fails the first number call, so the second is never made and the function returns before
  // reached_end is set.
  EXPECT_EQ(calls, 1);
}

// The value is moved out, so a move-only value passes, and an existing
// variable can take it.
TEST(Try, MovesTheValueIntoADeclarationOrAVariable) {
  const auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return invalid("pointer", "none");
    return std::make_unique<int>(7);
  };
  const auto take = [&](bool ok) -> Result<int> {
    std::unique_ptr<int> p;
    QUARNELITE_ASSIGN_OR_RETURN(p, make(ok));
    return *p;
  };
  EXPECT_EQ(take(true), 7);
  EXPECT_EQ(take(false).error().message(), "invalid pointer: none");
}

}  // namespace
}  // namespace quarnelite::error
