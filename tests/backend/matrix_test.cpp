/*
 * Tests the compressed-column Matrix checks, attaching points to a Matrix, assembling Columns from
 * triplets, and parsing backend Choice names. The Matrix::make cases form a table in which each
 * case names the first check it should fail, which also pins the order of the checks.
 */
#include "backend/matrix.hpp"

#include <gtest/gtest.h>

#include "../support/error_reason.hpp"
#include "backend/choice.hpp"

namespace quarnelite::backend {
namespace {

using testing::reason;

TEST(Matrix, ChecksRunInOrderAndNameTheFirstFailure) {
  using V = std::vector<std::size_t>;
  struct Case {
    const char* name;
    std::size_t n;
    V starts, rows;
    // How many values to pass; the loop fills them with ones.
    std::size_t values;
    const char* reason;  // nullptr: valid
  } cases[] = {
      {"empty", 0, {0}, {}, 0, nullptr},
      {"3x3 one entry", 3, {0, 1, 1, 1}, {0}, 1, nullptr},
      {"starts too short", 2, {0, 1}, {0}, 1, "backend | a matrix of 2 columns needs 3 column starts from 0 to its 1 entries"},
      {"first start not 0", 2, {1, 1, 1}, {0}, 1, "backend | a matrix of 2 columns needs 3 column starts from 0 to its 1 entries"},
      {"rows and values differ", 1, {0, 1}, {0}, 2, "backend | a matrix of 1 columns needs 2 column starts from 0 to its 2 entries"},
      {"last start not entries", 2, {0, 1, 2}, {0}, 1, "backend | a matrix of 2 columns needs 3 column starts from 0 to its 1 entries"},
      {"descending starts", 3, {0, 1, 0, 1}, {0}, 1, "backend | column 1's entries run from 1 to 0"},
      {"start above entries", 2, {0, 2, 1}, {0}, 1, "backend | column 0's entries run from 0 to 2"},
      {"repeated row", 4, {0, 2, 2, 2, 2}, {3, 3}, 2, "backend | column 0's rows must be below 4, ascending and distinct"},
      {"descending rows", 4, {0, 0, 2, 2, 2}, {2, 1}, 2, "backend | column 1's rows must be below 4, ascending and distinct"},
      {"row too large", 2, {0, 1, 1}, {2}, 1, "backend | column 0's rows must be below 2, ascending and distinct"},
  };
  // Shape is checked before any column: "rows and values differ" (one row, two values) fails the
  // starts check, whose message reports the 2 values as entries. After that come column ranges,
  // e.g. starts {0, 1, 0, 1} gives column 1 a range from 1 to 0, and then each column's rows.
  for (const auto& c : cases) {
    // Values are all 1, since only the structure is under test.
    std::vector<Complex> values(c.values, Complex(1, 0));
    auto m = Matrix::make(c.n, c.starts, c.rows, values, Form::General);
    if (!c.reason) {
      EXPECT_TRUE(m) << c.name;
    } else {
      ASSERT_FALSE(m) << c.name;
      EXPECT_EQ(reason(m.error()), c.reason) << c.name;
    }
  }
}

TEST(Matrix, PointsMustNumberTheUnknowns) {
  const std::vector<std::size_t> starts{0, 1, 2}, rows{0, 1};
  const std::vector<Complex> values{1.0, 2.0};
  auto m = Matrix::make(2, starts, rows, values, Form::Symmetric);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->points());
  const std::vector<Point> three(3), two(2);
  // with_points needs exactly one point per unknown, so 3 points for 2 unknowns is refused.
  auto bad = m->with_points(three);
  ASSERT_FALSE(bad);
  EXPECT_EQ(reason(bad.error()), "backend | 3 positions for 2 unknowns");
  auto good = m->with_points(two);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->points()->size(), 2u);
  EXPECT_EQ(good->form(), Form::Symmetric);
}

TEST(Columns, AssemblySortsRowsAndSumsRepeats) {
  const std::vector<Triplet> triplets{{2, 0, {1, 0}}, {0, 0, {2, 0}}, {2, 0, {0, 3}}, {1, 2, {4, 0}}};
  auto c = Columns::from_triplets(3, triplets);
  ASSERT_TRUE(c);
  // (2,0,1) and (2,0,3i) merge into 1+3i at row 2 of column 0, and that column is sorted to rows
  // 0, 2. Column 1 is empty, so its start repeats 2, and column 2 holds row 1.
  EXPECT_EQ(c->starts(), (std::vector<std::size_t>{0, 2, 2, 3}));
  EXPECT_EQ(c->rows(), (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(c->values(), (std::vector<Complex>{{2, 0}, {1, 3}, {4, 0}}));
  auto m = c->matrix(Form::General);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->entries(), 3u);
}

TEST(Columns, RefusesTripletsOutsideTheMatrix) {
  // Column index 3 lies outside a 3 x 3 matrix.
  const std::vector<Triplet> triplets{{0, 0, {1, 0}}, {0, 3, {1, 0}}};
  auto c = Columns::from_triplets(3, triplets);
  ASSERT_FALSE(c);
  EXPECT_TRUE(reason(c.error()).starts_with("backend | can't assemble the matrix: ")) << reason(c.error());
}

TEST(Choice, ParsesNamesAndRefusesMalformedOnes) {
  struct Case {
    const char* text;
    std::optional<Choice::Kind> kind;
  } cases[] = {{"auto", Choice::Kind::Auto},  {"quarnelite", Choice::Kind::Own}, {"my-solver_2", Choice::Kind::Named},
               {"Auto", std::nullopt},        {"", std::nullopt},                {"a b", std::nullopt},
               {"caf\xc3\xa9", std::nullopt}, {"x\"y", std::nullopt}};
  // Accepted names must come back unchanged from to_string. The refused ones cover upper case,
  // empty, a space, the two bytes of a non-ASCII letter, and a quote.
  for (const auto& c : cases) {
    auto parsed = Choice::parse(c.text);
    if (c.kind) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->kind(), *c.kind);
      EXPECT_EQ(parsed->to_string(), c.text);
    } else {
      ASSERT_FALSE(parsed) << c.text;
    }
  }
  EXPECT_EQ(reason(Choice::parse("").error()), "backend | a backend's name is lower-case letters, digits, '-' and '_', got \"\"");
  EXPECT_EQ(reason(Choice::parse("Auto").error()),
            "backend | a backend's name is lower-case letters, digits, '-' and '_', got \"Auto\"");
  EXPECT_EQ(reason(Choice::parse("x\"y").error()),
            "backend | a backend's name is lower-case letters, digits, '-' and '_', got \"x\\\"y\"");
}

}  // namespace
}  // namespace quarnelite::backend
