#pragma once
// Internal: the sparse LU behind the circuit solve (the library LU of
// sparse/library_lu.hpp), with its column order computed once per pattern
// and shared between threads. Only circuit sources include this header.
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "circuit/solve.hpp"
#include "numeric/eigen.hpp"
#include "sparse/assembly.hpp"
#include "sparse/library_lu.hpp"

namespace quarnelite::circuit::solve {

using DenseMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

// The analysis of one pattern. `pattern` holds the compressed-column
// structure (values are placeholders); slot[k] is where entry k's value goes
// in its value array.
class Symbolic {
 public:
  sparse::Compressed pattern;
  std::vector<std::size_t> slot;
  std::shared_ptr<const sparse::LibraryLu::Ordering> ordering;
};

// A numeric factorisation; keeps its analysis alive.
class Factorization {
 public:
  Factorization(std::shared_ptr<const Symbolic> symbolic, sparse::LibraryLu lu)
      : symbolic(std::move(symbolic)), lu(std::move(lu)) {}

  std::shared_ptr<const Symbolic> symbolic;
  sparse::LibraryLu lu;

  DenseMatrix solve(const DenseMatrix& b) const {
    DenseMatrix x(b.rows(), b.cols());
    lu.solve_columns(span(b), span(x), static_cast<std::size_t>(b.cols()));
    return x;
  }
  // A^T x = b, plain transpose (no conjugation).
  DenseMatrix solve_transposed(const DenseMatrix& b) const {
    DenseMatrix x(b.rows(), b.cols());
    lu.solve_columns_transposed(span(b), span(x), static_cast<std::size_t>(b.cols()));
    return x;
  }

 private:
  static std::span<const std::complex<double>> span(const DenseMatrix& m) {
    return {m.data(), static_cast<std::size_t>(m.size())};
  }
  static std::span<std::complex<double>> span(DenseMatrix& m) { return {m.data(), static_cast<std::size_t>(m.size())}; }
};

}  // namespace quarnelite::circuit::solve
