/*
 * Tests the weighted matching. It checks the permutation chosen (permutation[j] is the row matched
 * to column j), the row and column scalings, how NaN entries are handled and the order in which
 * input errors are reported.
 */
#include "sparse/matching.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/error_reason.hpp"

namespace quarnelite::sparse {
namespace {

using C = std::complex<double>;

using testing::reason;

TEST(Matching, EmptyMatrixGivesEmptyLists) {
  auto m = matching::matching(0, {});
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->permutation.empty() && m->row_scaling.empty() && m->column_scaling.empty());
}

TEST(Matching, DiagonalKeepsRowsAndScalesColumnsToPowersOfTwo) {
  const std::vector<Column> columns{{{0, C(4, 0)}}, {{1, C(0.25, 0)}}, {{2, C(3, 4)}}};
  auto m = matching::matching(3, columns);
  ASSERT_TRUE(m);
  // Each column gets a power of two that brings its entry near 1: 4 gets 0.25, 0.25 gets 4, and
  // |3+4i| = 5 gets 0.25, giving 1.25.
  EXPECT_EQ(m->permutation, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(m->row_scaling, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(m->column_scaling, (std::vector<double>{0.25, 4, 0.25}));
}

TEST(Matching, OffDiagonalPairIsExchanged) {
  const std::vector<Column> columns{{{1, C(1, 0)}}, {{0, C(1, 0)}}};
  auto m = matching::matching(2, columns);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->permutation, (std::vector<std::size_t>{1, 0}));
}

TEST(Matching, PrefersTheLargerProduct) {
  // [[1, 100], [100, 1]] by columns: the anti-diagonal wins.
  const std::vector<Column> columns{{{0, C(1, 0)}, {1, C(100, 0)}}, {{0, C(100, 0)}, {1, C(1, 0)}}};
  // The diagonal product is 1 * 1 = 1 and the anti-diagonal one is 100 * 100 = 10000.
  auto m = matching::matching(2, columns);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->permutation, (std::vector<std::size_t>{1, 0}));
}

TEST(Matching, NanEntriesAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN at (0, 0) drops out, leaving row 1 for column 0 and row 0 for column 1.
  const std::vector<Column> columns{{{0, C(nan, 0)}, {1, C(2, 0)}}, {{0, C(1, 0)}}};
  auto m = matching::matching(2, columns);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->permutation, (std::vector<std::size_t>{1, 0}));
}

TEST(Matching, ErrorsComeInTheOrderOfTheSteps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::size_t n;
    std::vector<Column> columns;
    const char* reason;
  } cases[] = {
      {"zero column", 2, {{{0, C(1, 0)}}, {{1, C(0, 0)}}}, "the matching | column 1 has no finite nonzero"},
      {"empty column", 2, {{{0, C(1, 0)}}, {}}, "the matching | column 1 has no finite nonzero"},
      {"infinite entry", 2, {{{0, C(1, 0)}, {1, C(inf, 0)}}, {{1, C(1, 0)}}}, "the matching | column 0 has no finite nonzero"},
      {"row nowhere", 2, {{{0, C(1, 0)}}, {{0, C(1, 0)}}}, "the matching | row 1 has no nonzero"},
      {"singular", 3, {{{0, C(1, 0)}}, {{0, C(1, 0)}}, {{0, C(1, 0)}, {1, C(1, 0)}, {2, C(1, 0)}}},
       "the matching | column 1 can't be matched: the matrix is structurally singular"},
  };
  // Each case stops at its first failing check: column checks, then the row check, then the
  // matching. In the zero column case row 1 holds only a zero too, yet the column is named. The
  // infinite entry fails column 0 even though it also holds a finite 1.
  for (const auto& c : cases) {
    auto m = matching::matching(c.n, c.columns);
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(reason(m.error()), c.reason) << c.name;
  }
}

TEST(Matching, ScaledMatchedEntriesAreNearOneAndNothingIsMuchLarger) {
  // A 6 x 6 matrix with entries spread over 24 orders of magnitude.
  const std::size_t n = 6;
  std::vector<Column> columns(n);
  unsigned seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      // The diagonal is always present, and moduli run from 10^-12 to 10^12 with phase 0.3 i.
      if (i == j || next() % 3 == 0) columns[j].push_back({i, std::polar(std::pow(10.0, double(next() % 25) - 12), 0.3 * i)});
    }
  }
  auto m = matching::matching(n, columns);
  ASSERT_TRUE(m);
  for (std::size_t j = 0; j < n; ++j) {
    for (const auto& [i, a] : columns[j]) {
      // Every scaled entry must be at most 4, and matched ones at least 0.25, with 1e-12 slack for
      // rounding.
      const double s = std::abs(a) * m->row_scaling[i] * m->column_scaling[j];
      EXPECT_LE(s, 4.0 + 1e-12);
      if (i == m->permutation[j]) {
        EXPECT_GE(s, 0.25 - 1e-12);
      }
    }
  }
}

}  // namespace
}  // namespace quarnelite::sparse
