#include "sparse/multifrontal/dense.hpp"

#include <cblas.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "isa/isa.hpp"
#include "pool/pool.hpp"

extern "C" void openblas_set_num_threads(int);

namespace quarnelite::sparse::multifrontal::dense {
namespace {

// Tile shape: fixed, so that a block is cut the same way on every path.
constexpr std::size_t tile_rows = 128;
constexpr std::size_t tile_cols = 128;
// Below this many complex multiply-adds a plain loop beats a BLAS call.
constexpr std::size_t small = 4096;

// BLAS stays single-threaded: parallelism comes from the pool only.
void single_threaded_blas() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

const Complex minus_one(-1.0, 0.0), one(1.0, 0.0), zero(0.0, 0.0);

template <typename Body>
void run_tiles(std::size_t count, bool parallel, Body&& body) {
  if (parallel && count > 1) {
    pool::for_each(count, body);
  } else {
    for (std::size_t t = 0; t < count; ++t) body(t);
  }
}

std::size_t tiles(std::size_t n, std::size_t size) { return (n + size - 1) / size; }

// The tiles are written once, as always-inline bodies, and compiled for
// x86-64-v2 and for x86-64-v3 without FMA (src/isa/isa.hpp): their loops are
// complex products, which no variant fuses, so every variant gives the same
// bits; the wider one only takes more elements at once.
[[gnu::always_inline]] inline void gemm_tile(std::size_t m, std::size_t n, std::size_t k, const Complex* a,
                                             std::size_t lda, const Complex* b, std::size_t ldb, bool transpose_b,
                                             Complex* c, std::size_t ldc) {
  if (m == 0 || n == 0 || k == 0) return;
  if (m * n * k <= small) {
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t l = 0; l < k; ++l) {
        const Complex blj = transpose_b ? b[j + l * ldb] : b[l + j * ldb];
        const Complex* al = a + l * lda;
        Complex* cj = c + j * ldc;
        for (std::size_t i = 0; i < m; ++i) cj[i] -= mul(al[i], blj);
      }
    }
    return;
  }
  single_threaded_blas();
  cblas_zgemm(CblasColMajor, CblasNoTrans, transpose_b ? CblasTrans : CblasNoTrans, static_cast<int>(m),
              static_cast<int>(n), static_cast<int>(k), &minus_one, a, static_cast<int>(lda), b, static_cast<int>(ldb),
              &one, c, static_cast<int>(ldc));
}

using Product = void(std::size_t, std::size_t, std::size_t, const Complex*, std::size_t, const Complex*, std::size_t,
                     bool, Complex*, std::size_t);
void gemm_tile_v2(std::size_t m, std::size_t n, std::size_t k, const Complex* a, std::size_t lda, const Complex* b,
                  std::size_t ldb, bool transpose_b, Complex* c, std::size_t ldc) {
  gemm_tile(m, n, k, a, lda, b, ldb, transpose_b, c, ldc);
}
[[QUARNELITE_ISA_V3_UNFUSED]] void gemm_tile_v3(std::size_t m, std::size_t n, std::size_t k, const Complex* a,
                                                std::size_t lda, const Complex* b, std::size_t ldb, bool transpose_b,
                                                Complex* c, std::size_t ldc) {
  gemm_tile(m, n, k, a, lda, b, ldb, transpose_b, c, ldc);
}
constexpr isa::Variants<Product> gemm_tile_variants{gemm_tile_v2, gemm_tile_v3, gemm_tile_v3};

}  // namespace

void gemm_minus(std::size_t m, std::size_t n, std::size_t k, const Complex* a, std::size_t lda, const Complex* b,
                std::size_t ldb, bool transpose_b, Complex* c, std::size_t ldc, bool parallel) {
  if (m == 0 || n == 0 || k == 0) return;
  const std::size_t tm = tiles(m, tile_rows), tn = tiles(n, tile_cols);
  run_tiles(tm * tn, parallel, [&](std::size_t t) {
    const std::size_t i0 = (t % tm) * tile_rows, j0 = (t / tm) * tile_cols;
    const std::size_t mi = std::min(tile_rows, m - i0), nj = std::min(tile_cols, n - j0);
    const Complex* bj = transpose_b ? b + j0 : b + j0 * ldb;
    gemm_tile_variants()(mi, nj, k, a + i0, lda, bj, ldb, transpose_b, c + i0 + j0 * ldc, ldc);
  });
}

void gemm_lower_minus(std::size_t n, std::size_t k, const Complex* a, std::size_t lda, const Complex* b,
                      std::size_t ldb, Complex* c, std::size_t ldc, bool parallel) {
  if (n == 0 || k == 0) return;
  // Column blocks of tile_cols; in each, the diagonal square goes through a
  // scratch product and the rectangle below it is cut into row tiles.
  struct Task {
    std::size_t j0, nj, i0, mi;  // mi == 0: the diagonal square
  };
  std::vector<Task> tasks;
  for (std::size_t j0 = 0; j0 < n; j0 += tile_cols) {
    const std::size_t nj = std::min(tile_cols, n - j0);
    tasks.push_back({j0, nj, j0, 0});
    for (std::size_t i0 = j0 + nj; i0 < n; i0 += tile_rows) tasks.push_back({j0, nj, i0, std::min(tile_rows, n - i0)});
  }
  run_tiles(tasks.size(), parallel, [&](std::size_t t) {
    const Task& task = tasks[t];
    if (task.mi > 0) {
      gemm_tile_variants()(task.mi, task.nj, k, a + task.i0, lda, b + task.j0, ldb, true,
                           c + task.i0 + task.j0 * ldc, ldc);
      return;
    }
    const std::size_t s = task.nj;
    std::vector<Complex> square(s * s, zero);
    gemm_tile_variants()(s, s, k, a + task.j0, lda, b + task.j0, ldb, true, square.data(), s);  // square = -A B^T
    for (std::size_t j = 0; j < s; ++j) {
      Complex* cj = c + task.j0 + (task.j0 + j) * ldc;
      for (std::size_t i = j; i < s; ++i) cj[i] += square[i + j * s];
    }
  });
}

// The triangular solves are our own: diagonal blocks of kBlock columns by
// substitution, everything off them by products (gemm_tile), on tiles of
// fixed shape. (OpenBLAS's ztrsm gave bits that varied from run to run on
// one processor with AVX-512; its zgemm gives the same bits at any buffer
// alignment, which DenseKernels.ProductsAndSolvesDoNotDependOnAlignmentThreadsOrIsaLevel
// checks.)
namespace {

constexpr std::size_t kBlock = 32;

// B (rows x d) := B U^-1 on one row tile: column j of the result is
// (B[:, j] - sum_{i < j} X[:, i] U[i, j]) / U[j, j], left-looking by blocks.
[[gnu::always_inline]] inline void right_upper_tile(std::size_t rows, std::size_t d, const Complex* u, std::size_t ldu,
                                                    Complex* b, std::size_t ldb) {
  for (std::size_t k0 = 0; k0 < d; k0 += kBlock) {
    const std::size_t k1 = std::min(d, k0 + kBlock);
    gemm_tile(rows, k1 - k0, k0, b, ldb, u + k0 * ldu, ldu, false, b + k0 * ldb, ldb);
    for (std::size_t j = k0; j < k1; ++j) {
      Complex* bj = b + j * ldb;
      const Complex* uj = u + j * ldu;
      for (std::size_t i = k0; i < j; ++i) {
        const Complex f = uj[i];
        const Complex* bi = b + i * ldb;
        for (std::size_t r = 0; r < rows; ++r) bj[r] -= mul(bi[r], f);
      }
      const Complex p = uj[j];
      for (std::size_t r = 0; r < rows; ++r) bj[r] = div(bj[r], p);
    }
  }
}

// B (d x cols) := L^-1 B on one column tile, L unit lower, right-looking by
// blocks.
[[gnu::always_inline]] inline void left_unit_lower_tile(std::size_t d, std::size_t cols, const Complex* l,
                                                        std::size_t ldl, Complex* b, std::size_t ldb) {
  for (std::size_t k0 = 0; k0 < d; k0 += kBlock) {
    const std::size_t k1 = std::min(d, k0 + kBlock);
    for (std::size_t j = 0; j < cols; ++j) {
      Complex* bj = b + j * ldb;
      for (std::size_t i = k0; i < k1; ++i) {
        const Complex x = bj[i];
        const Complex* li = l + i * ldl;
        for (std::size_t r = i + 1; r < k1; ++r) bj[r] -= mul(li[r], x);
      }
    }
    if (k1 < d) gemm_tile(d - k1, cols, k1 - k0, l + k1 + k0 * ldl, ldl, b + k0, ldb, false, b + k1, ldb);
  }
}

// B (rows x d) := B L^-T on one row tile, L unit lower: column j of the
// result is B[:, j] - sum_{i < j} X[:, i] L[j, i], left-looking by blocks.
[[gnu::always_inline]] inline void right_unit_lower_transposed_tile(std::size_t rows, std::size_t d, const Complex* l,
                                                                    std::size_t ldl, Complex* b, std::size_t ldb) {
  for (std::size_t k0 = 0; k0 < d; k0 += kBlock) {
    const std::size_t k1 = std::min(d, k0 + kBlock);
    gemm_tile(rows, k1 - k0, k0, b, ldb, l + k0, ldl, true, b + k0 * ldb, ldb);
    for (std::size_t j = k0; j < k1; ++j) {
      Complex* bj = b + j * ldb;
      for (std::size_t i = k0; i < j; ++i) {
        const Complex f = l[j + i * ldl];
        const Complex* bi = b + i * ldb;
        for (std::size_t r = 0; r < rows; ++r) bj[r] -= mul(bi[r], f);
      }
    }
  }
}

// A triangle's tile: (its rows or columns, d, the triangle, its ld, the tile, its ld).
using Solve = void(std::size_t, std::size_t, const Complex*, std::size_t, Complex*, std::size_t);
void right_upper_v2(std::size_t rows, std::size_t d, const Complex* u, std::size_t ldu, Complex* b, std::size_t ldb) {
  right_upper_tile(rows, d, u, ldu, b, ldb);
}
[[QUARNELITE_ISA_V3_UNFUSED]] void right_upper_v3(std::size_t rows, std::size_t d, const Complex* u, std::size_t ldu,
                                                  Complex* b, std::size_t ldb) {
  right_upper_tile(rows, d, u, ldu, b, ldb);
}
void left_unit_lower_v2(std::size_t d, std::size_t cols, const Complex* l, std::size_t ldl, Complex* b,
                        std::size_t ldb) {
  left_unit_lower_tile(d, cols, l, ldl, b, ldb);
}
[[QUARNELITE_ISA_V3_UNFUSED]] void left_unit_lower_v3(std::size_t d, std::size_t cols, const Complex* l,
                                                      std::size_t ldl, Complex* b, std::size_t ldb) {
  left_unit_lower_tile(d, cols, l, ldl, b, ldb);
}
void right_unit_lower_transposed_v2(std::size_t rows, std::size_t d, const Complex* l, std::size_t ldl, Complex* b,
                                    std::size_t ldb) {
  right_unit_lower_transposed_tile(rows, d, l, ldl, b, ldb);
}
[[QUARNELITE_ISA_V3_UNFUSED]] void right_unit_lower_transposed_v3(std::size_t rows, std::size_t d, const Complex* l,
                                                                  std::size_t ldl, Complex* b, std::size_t ldb) {
  right_unit_lower_transposed_tile(rows, d, l, ldl, b, ldb);
}
constexpr isa::Variants<Solve> right_upper_variants{right_upper_v2, right_upper_v3, right_upper_v3};
constexpr isa::Variants<Solve> left_unit_lower_variants{left_unit_lower_v2, left_unit_lower_v3, left_unit_lower_v3};
constexpr isa::Variants<Solve> right_unit_lower_transposed_variants{
    right_unit_lower_transposed_v2, right_unit_lower_transposed_v3, right_unit_lower_transposed_v3};

}  // namespace

void solve_right_upper(std::size_t rows, std::size_t d, const Complex* u, std::size_t ldu, Complex* b,
                       std::size_t ldb, bool parallel) {
  if (rows == 0 || d == 0) return;
  run_tiles(tiles(rows, tile_rows), parallel, [&](std::size_t t) {
    const std::size_t i0 = t * tile_rows, mi = std::min(tile_rows, rows - i0);
    right_upper_variants()(mi, d, u, ldu, b + i0, ldb);
  });
}

void solve_left_unit_lower(std::size_t d, std::size_t cols, const Complex* l, std::size_t ldl, Complex* b,
                           std::size_t ldb, bool parallel) {
  if (cols == 0 || d == 0) return;
  run_tiles(tiles(cols, tile_cols), parallel, [&](std::size_t t) {
    const std::size_t j0 = t * tile_cols, nj = std::min(tile_cols, cols - j0);
    left_unit_lower_variants()(d, nj, l, ldl, b + j0 * ldb, ldb);
  });
}

void solve_right_unit_lower_transposed(std::size_t rows, std::size_t d, const Complex* l, std::size_t ldl, Complex* b,
                                       std::size_t ldb, bool parallel) {
  if (rows == 0 || d == 0) return;
  run_tiles(tiles(rows, tile_rows), parallel, [&](std::size_t t) {
    const std::size_t i0 = t * tile_rows, mi = std::min(tile_rows, rows - i0);
    right_unit_lower_transposed_variants()(mi, d, l, ldl, b + i0, ldb);
  });
}

}  // namespace quarnelite::sparse::multifrontal::dense
