#pragma once
// What the contour eigensolver's node solves rest on: the pencil A x = lambda
// B x, its products in row-list form, the shifted matrices zB - A, one
// multifrontal analysis shared by all quadrature nodes, the factors of each
// node and a refined solve.
#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "error/error.hpp"
#include "sparse/assembly.hpp"
#include "sparse/csc.hpp"

namespace quarnelite::sparse {
class LibraryLu;
}  // namespace quarnelite::sparse

namespace quarnelite::sparse::multifrontal {
struct Analysis;
struct Multifrontal;
}  // namespace quarnelite::sparse::multifrontal

namespace quarnelite::eigen::contour {

// The eigenproblem as the caller hands it over; borrowed for the whole solve.
struct Pencil {
  std::span<const Triplet> a;                 // entries of A, repeated positions add up
  std::size_t n = 0;                          // every index must be below n
  std::optional<std::span<const Triplet>> b;  // entries of B; absent: B = I
  sparse::Points points;                      // one position per unknown, for the ordering
};

// Row lists of a triplet matrix, in triplet order (repeats stay separate).
class Rows {
 public:
  // Panics on a row index >= n (the caller's broken invariant).
  static Rows make(std::size_t n, std::span<const Triplet> triplets);
  // Entry r is sum of value * x[column] over row r, in list order. Panics on
  // a column beyond x.
  std::vector<Complex> apply(std::span<const Complex> x) const;
  std::size_t size() const { return lists_.size(); }
  const eigen::Rows& lists() const { return lists_; }

 private:
  eigen::Rows lists_;
};

struct Operators {
  Rows a;
  std::optional<Rows> b;
  // B x, or a copy of x without B.
  std::vector<Complex> b_times(std::span<const Complex> x) const;
};

// The factors of one shifted matrix: the own multifrontal LU, or the library
// sparse LU when the own analysis cannot serve the pattern.
class Factors {
 public:
  explicit Factors(std::shared_ptr<const sparse::multifrontal::Multifrontal> own);
  explicit Factors(std::shared_ptr<const sparse::LibraryLu> library);
  // One plain solve (no refinement, no transposition).
  std::vector<Complex> solve(std::span<const Complex> b) const;
  bool own() const { return own_ != nullptr; }
  std::size_t replaced_pivots() const;

 private:
  std::shared_ptr<const sparse::multifrontal::Multifrontal> own_;
  std::shared_ptr<const sparse::LibraryLu> library_;
};

// An assembled n x n compressed-column matrix (rows ascending and distinct).
using Assembled = sparse::Compressed;

// Shared, read-only context of all node factorisations of one solve.
struct Shifts {
  const Pencil* pencil = nullptr;
  const Operators* operators = nullptr;
  std::shared_ptr<const sparse::multifrontal::Analysis> analysis;  // null: library LU at every node
  bool keep = false;

  // zB - A: the triplets of A negated, then z times B's (with an explicit
  // zero on every diagonal) or z on the diagonal; repeats summed in triplet
  // order. Error (invalid "contour eigensolver"): an index outside n x n
  // ("the shifted matrix: {description}").
  static Result<Assembled> matrix(const Pencil& pencil, Complex z);
  // The own general analysis of the matrix at z; null when it reports a
  // simplicial result; other errors pass through.
  static Result<std::shared_ptr<const sparse::multifrontal::Analysis>> make_analysis(const Pencil& pencil, Complex z);
  // Factors of zB - A: with the shared analysis (re-analysed alone when
  // pivots had to be replaced), else the library LU ("the shifted matrix at
  // {z} is singular: {reason}").
  static Result<Factors> factor(const Pencil& pencil, const std::shared_ptr<const sparse::multifrontal::Analysis>& analysis,
                                Complex z);
  // x with (zB - A) x = b, with up to three refinement steps that stop once
  // |b - (zB - A) x| <= 1e-15 |b|. Cannot fail.
  std::vector<Complex> solve(const Factors& factors, std::span<const Complex> b, Complex z) const;
};

}  // namespace quarnelite::eigen::contour
