/*
 * Tests the symbolic factorisation steps (elimination_tree, postorder, column_counts, analyse and
 * permute) against a dense symbolic Cholesky oracle on small symmetric patterns. Each case is an
 * edge list turned into a pattern holding both triangles. The elimination tree parent of column j
 * must be the first row below j in the oracle's L, and each count must be the entries below plus
 * one. The postorder must keep subtrees contiguous. Supernodes from analyse, under a reordering,
 * must reproduce the dense structure of the permuted pattern.
 */
#include "sparse/symbolic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarnelite::sparse::symbolic {
namespace {

using Edges = std::vector<std::pair<std::size_t, std::size_t>>;

// The symmetric pattern of the edges (both triangles, the diagonal only when
// an edge says so).
Pattern pattern(std::size_t n, const Edges& edges) {
  // A set per column sorts the rows and merges repeats. A self edge is inserted once, so the
  // diagonal appears only when listed.
  std::vector<std::set<std::size_t>> columns(n);
  for (const auto& [i, j] : edges) {
    columns[j].insert(i);
    columns[i].insert(j);
  }
  Pattern a;
  a.n = n;
  for (const auto& column : columns) {
    a.rows.insert(a.rows.end(), column.begin(), column.end());
    // Each column's end offset is appended after its rows.
    a.starts.push_back(a.rows.size());
  }
  return a;
}

// Oracle: the dense symbolic Cholesky factorisation. L(i, j) for i > j is set
// when a(i, j) is, or when some k < j has L(i, k) and L(j, k) (fill).
std::vector<std::vector<bool>> dense_lower(const Pattern& a) {
  const std::size_t n = a.n;
  std::vector<std::vector<bool>> l(n, std::vector<bool>(n, false));
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t p = a.starts[j]; p < a.starts[j + 1]; ++p)
      if (a.rows[p] > j) l[a.rows[p]][j] = true;
  // Taking k in ascending order is what makes this correct: fill only goes into columns j > k, so
  // column k is complete before it is used. With the hub first, column 0 holds rows 1..4 and fills
  // every pair; with the hub last, each column j < 4 holds only row 4, so nothing fills.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = k + 1; j < n; ++j)
      if (l[j][k])
        for (std::size_t i = j + 1; i < n; ++i)
          if (l[i][k]) l[i][j] = true;
  return l;
}

struct Case {
  std::string name;
  std::size_t n;
  Edges edges;
};

std::vector<Case> cases() {
  std::vector<Case> out{
      {"empty", 0, {}},
      {"diagonal", 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"no diagonal, one edge", 3, {{0, 2}}},
      {"path", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {"arrow, hub first (fills in)", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {"arrow, hub last (no fill)", 5, {{4, 0}, {4, 1}, {4, 2}, {4, 3}}},
      {"dense", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
      {"two components", 6, {{0, 2}, {2, 4}, {1, 3}, {3, 5}}},
      {"cycle", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
  };
  Case grid{"3 x 3 grid", 9, {}};
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) {
      if (c + 1 < 3) grid.edges.push_back({3 * r + c, 3 * r + c + 1});
      if (r + 1 < 3) grid.edges.push_back({3 * r + c, 3 * (r + 1) + c});
    }
  out.push_back(grid);
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    Case random{"random " + std::to_string(seed), 14, {}};
    // Random pairs may repeat or be self pairs; pattern merges them.
    for (int e = 0; e < 20; ++e) random.edges.push_back({rng() % 14, rng() % 14});
    out.push_back(random);
  }
  return out;
}

TEST(Symbolic, TreeCountsAndPostorderMatchTheDenseFactorisation) {
  for (const Case& c : cases()) {
    const Pattern a = pattern(c.n, c.edges);
    const auto l = dense_lower(a);
    const std::vector<std::size_t> parent = elimination_tree(a);
    const std::vector<std::size_t> post = postorder(parent);
    const std::vector<std::size_t> counts = column_counts(a, parent, post);
    ASSERT_EQ(parent.size(), c.n) << c.name;
    for (std::size_t j = 0; j < c.n; ++j) {
      // none marks a root, a column with nothing below its diagonal.
      std::size_t first = none, below = 0;
      // Scanning downward leaves first at the smallest row below j.
      for (std::size_t i = c.n; i-- > j + 1;)
        if (l[i][j]) {
          first = i;
          ++below;
        }
      EXPECT_EQ(parent[j], first) << c.name << ", column " << j;
      // The count includes the diagonal, hence the plus one.
      EXPECT_EQ(counts[j], below + 1) << c.name << ", column " << j;
    }
    // A postorder: a permutation in which every vertex follows its
    // descendants and each subtree is contiguous, ending at its root.
    std::vector<std::size_t> position(c.n), size(c.n, 1);
    ASSERT_EQ(post.size(), c.n) << c.name;
    for (std::size_t k = 0; k < c.n; ++k) position[post[k]] = k;
    for (std::size_t k = 0; k < c.n; ++k) {
      const std::size_t j = post[k];
      if (parent[j] != none) {
        EXPECT_LT(k, position[parent[j]]) << c.name;
        // Descendants come before their parent in a postorder, so size[j] is final by the time it
        // is added.
        size[parent[j]] += size[j];
      }
    }
    for (std::size_t j = 0; j < c.n; ++j)
      for (std::size_t k = position[j] + 1 - size[j]; k <= position[j]; ++k) {
        std::size_t up = post[k];
        while (up != j && up != none) up = parent[up];
        EXPECT_EQ(up, j) << c.name << ": the subtree of " << j << " is not contiguous";
      }
  }
}

// Without a relaxation table only zero-free merges happen, so every column
// of a supernode holds exactly the dense structure: the supernode's later
// columns, then its rows.
TEST(Symbolic, SupernodesHoldTheDenseStructure) {
  for (const Case& c : cases()) {
    const Pattern a = pattern(c.n, c.edges);
    std::vector<std::size_t> order(c.n);
    std::iota(order.begin(), order.end(), 0);
    // For n > 2, swapping the first and last columns gives analyse an order that is not the
    // identity.
    if (c.n > 2) std::swap(order.front(), order.back());
    const Supernodes s = analyse(a, order, {});
    ASSERT_EQ(s.first.front(), 0u) << c.name;
    // s.first holds supernode boundaries: it starts at 0 and ends at n, even for the empty case.
    ASSERT_EQ(s.first.back(), c.n) << c.name;
    // The oracle runs on the pattern permuted by s.order, the order the supernodes refer to.
    const auto l = dense_lower(permute(a, s.order));
    for (std::size_t k = 0; k + 1 < s.first.size(); ++k) {
      const std::size_t last = s.first[k + 1] - 1;
      for (std::size_t j = s.first[k]; j <= last; ++j) {
        std::vector<std::size_t> expected, dense;
        for (std::size_t i = j + 1; i <= last; ++i) expected.push_back(i);
        std::vector<std::size_t> rows = s.rows[k];
        std::sort(rows.begin(), rows.end());
        expected.insert(expected.end(), rows.begin(), rows.end());
        for (std::size_t i = j + 1; i < c.n; ++i)
          if (l[i][j]) dense.push_back(i);
        EXPECT_EQ(dense, expected) << c.name << ", column " << j;
      }
    }
  }
}

}  // namespace
}  // namespace quarnelite::sparse::symbolic
