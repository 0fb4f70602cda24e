#pragma once
// Internal: the sparse LU behind the circuit solve (Eigen's SparseLU), with
// its symbolic analysis computed once per pattern and shared between threads.
// Only circuit sources include this header.
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include "circuit/solve.hpp"

namespace quarnelite::circuit::solve {

using SparseMatrix = Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int>;
using DenseMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

// SparseLU whose analysis (fill-reducing column order, post-ordered column
// elimination tree) can be read out once and adopted by later
// factorisations of the same pattern, so that factorize() skips the ordering.
class SharedLU : public Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>> {
 public:
  const IndexVector& elimination_tree() const { return m_etree; }
  void adopt(const PermutationType& column_order, const IndexVector& elimination_tree) {
    m_perm_c = column_order;
    m_etree = elimination_tree;
    m_analysisIsOk = true;
  }
};

// The analysis of one pattern. `pattern` holds the compressed-column
// structure (values are placeholders); slot[k] is where entry k's value goes
// in its value array.
class Symbolic {
 public:
  SparseMatrix pattern;
  std::vector<int> slot;
  SharedLU::PermutationType column_order;
  SharedLU::IndexVector elimination_tree;
};

// A numeric factorisation; keeps its analysis alive.
class Factorization {
 public:
  std::shared_ptr<const Symbolic> symbolic;
  mutable SharedLU lu;  // Eigen's transposed view needs a non-const handle; solves only read.

  DenseMatrix solve(const DenseMatrix& b) const { return lu.solve(b); }
  // A^T x = b, plain transpose (no conjugation).
  DenseMatrix solve_transposed(const DenseMatrix& b) const { return lu.transpose().solve(b); }
};

}  // namespace quarnelite::circuit::solve
