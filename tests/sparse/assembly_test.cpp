#include "sparse/assembly.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "numeric/eigen.hpp"
#include "panic.hpp"

namespace quarnelite::sparse {
namespace {

using C = std::complex<double>;

bool same_bits(C a, C b) {
  return std::bit_cast<std::uint64_t>(a.real()) == std::bit_cast<std::uint64_t>(b.real()) &&
         std::bit_cast<std::uint64_t>(a.imag()) == std::bit_cast<std::uint64_t>(b.imag());
}

// Oracle: the linear-algebra library's own triplet assembly, which sums
// repeats in triplet order too. Many repeats, signed zeros and values of
// mixed magnitude make any other summing order show in the bits. Sizes:
// short columns, long ones (over a hundred triplets each), and more columns
// than one task of the parallel passes takes.
TEST(Assemble, MatchesTheLibraryAssemblyBitForBit) {
  struct Size {
    std::size_t n, triplets;
  };
  for (const auto& [seed, size] : {std::pair{1u, Size{7, 120}}, std::pair{2u, Size{7, 120}}, std::pair{3u, Size{7, 120}},
                                  std::pair{4u, Size{3, 400}}, std::pair{5u, Size{5000, 30000}}}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const std::size_t n = size.n;
    std::vector<Triplet> t;
    for (std::size_t k = 0; k < size.triplets; ++k) {
      const double scale = (k % 3 == 0) ? 1e16 : 1.0;
      C v(scale * u(rng), u(rng));
      if (k % 11 == 0) v = C(-0.0, 0.0);
      t.push_back({rng() % n, rng() % n, v});
    }
    std::vector<Eigen::Triplet<C, int>> list;
    for (const Triplet& x : t) list.emplace_back(static_cast<int>(x.row), static_cast<int>(x.column), x.value);
    Eigen::SparseMatrix<C, Eigen::ColMajor, int> oracle(static_cast<int>(n), static_cast<int>(n));
    oracle.setFromTriplets(list.begin(), list.end());
    oracle.makeCompressed();

    std::vector<std::size_t> positions;
    const Compressed m = assemble(n, t, &positions);
    ASSERT_EQ(m.values.size(), static_cast<std::size_t>(oracle.nonZeros()));
    for (std::size_t j = 0; j <= n; ++j) EXPECT_EQ(m.starts[j], static_cast<std::size_t>(oracle.outerIndexPtr()[j]));
    for (std::size_t p = 0; p < m.values.size(); ++p) {
      EXPECT_EQ(m.row_indices[p], static_cast<std::size_t>(oracle.innerIndexPtr()[p]));
      EXPECT_TRUE(same_bits(m.values[p], oracle.valuePtr()[p])) << "entry " << p;
    }
    // Every triplet's position holds its row, in its column.
    for (std::size_t k = 0; k < t.size(); ++k) {
      EXPECT_EQ(m.row_indices[positions[k]], t[k].row);
      EXPECT_GE(positions[k], m.starts[t[k].column]);
      EXPECT_LT(positions[k], m.starts[t[k].column + 1]);
    }
  }
}

TEST(Assemble, KeepsExplicitZerosAndEmptyColumns) {
  const std::vector<Triplet> t{{1, 2, C(0.0)}, {0, 2, C(1.0)}, {1, 2, C(-0.0)}};
  const Compressed m = assemble(3, t);
  EXPECT_EQ(m.starts, (std::vector<std::size_t>{0, 0, 0, 2}));
  EXPECT_EQ(m.row_indices, (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(std::signbit(m.values[1].real()));  // 0 + -0 = +0, in triplet order
  const Compressed empty = assemble(0, {});
  EXPECT_EQ(empty.starts, std::vector<std::size_t>{0});
}

TEST(Assemble, FirstOutsideNamesTheFirstBadTripletAndAssemblyPanicsOnIt) {
  const std::vector<Triplet> t{{0, 0, C(1.0)}, {0, 2, C(1.0)}, {2, 0, C(1.0)}};
  EXPECT_EQ(first_outside(2, t), std::optional<std::size_t>(1));
  EXPECT_EQ(first_outside(3, t), std::nullopt);
  EXPECT_THROW((void)assemble(2, t), Panic);
}

}  // namespace
}  // namespace quarnelite::sparse
