#pragma once
// The linear-algebra library's general sparse LU (Eigen's SparseLU: COLAMD
// column order, partial pivoting) behind one small interface, with its
// fill-reducing column order computed once per pattern and reusable by any
// number of factorisations of matrices with that pattern. The library stays
// in the source file.
#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sparse/csc.hpp"

namespace quarnelite::sparse {

class LibraryLu {
 public:
  using Complex = std::complex<double>;

  // The column order of one square pattern (its values are not read).
  // Read-only once made: any number of threads may factorise with it.
  class Ordering;

  // Whether an n x n matrix of `entries` entries fits the library's 32-bit
  // indices; every function below panics on a matrix that does not.
  static bool fits(std::size_t n, std::size_t entries);

  // The column order of `pattern` (square, rows ascending and distinct).
  static std::shared_ptr<const Ordering> order(const Csc& pattern);

  // The factors of `matrix` (square, rows ascending and distinct). With
  // `ordering`, made from this matrix's pattern, the order is not computed
  // again (the factors are the same bits either way). Error: the library's
  // reason, as it words it (a zero pivot, say).
  static std::expected<LibraryLu, std::string> factor(const Csc& matrix, const Ordering* ordering = nullptr);

  LibraryLu(LibraryLu&&) noexcept;
  LibraryLu& operator=(LibraryLu&&) noexcept;
  ~LibraryLu();

  std::size_t n() const;
  // log |det A|: not finite when a pivot is zero or not finite.
  double log_abs_determinant() const;

  // x with A x = b, or A^T x = b (plain transpose, no conjugation); b and x
  // have n elements. Solves only read the factors: several threads may solve
  // at once.
  void solve(std::span<const Complex> b, std::span<Complex> x) const;
  void solve_transposed(std::span<const Complex> b, std::span<Complex> x) const;
  // The same for `columns` right-hand sides at once, n x columns
  // column-major (the library's blocked path: bits may differ from column
  // by column solves).
  void solve_columns(std::span<const Complex> b, std::span<Complex> x, std::size_t columns) const;
  void solve_columns_transposed(std::span<const Complex> b, std::span<Complex> x, std::size_t columns) const;

 private:
  struct Factors;
  explicit LibraryLu(std::unique_ptr<Factors> factors);
  std::unique_ptr<Factors> factors_;
};

}  // namespace quarnelite::sparse
