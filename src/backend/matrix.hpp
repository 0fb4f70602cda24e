#pragma once
// A checked view of a square complex sparse matrix in compressed-column form,
// and the owned compressed columns assembled from triplets that such a view
// usually borrows. Every error here is InvalidValue with `what` "backend".
#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "sparse/assembly.hpp"

namespace quarnelite::backend {

using Complex = std::complex<double>;
// A position in space (x, y, z) of one unknown.
using Point = std::array<double, 3>;

// General (0) or complex symmetric (1): A = A^T, transpose without
// conjugation. A symmetric matrix still stores both triangles.
enum class Form : unsigned char { General = 0, Symmetric = 1 };

// A borrowed n x n matrix: the entries of column j are positions
// starts[j] .. starts[j+1]-1 of `rows` and `values`; rows strictly ascend
// within a column and are below n. Valid while the borrowed arrays live;
// owns nothing.
class Matrix {
 public:
  // Checks in this order, returning the first failure:
  //   starts has n+1 elements from 0 to the number of entries, and rows and
  //   values agree in length: "a matrix of {n} columns needs {n+1} column
  //   starts from 0 to its {entries} entries";
  //   per column j from 0 up: starts[j] <= starts[j+1] <= entries, else
  //   "column {j}'s entries run from {a} to {b}"; rows below n and strictly
  //   ascending, else "column {j}'s rows must be below {n}, ascending and distinct".
  // O(n + entries). The result has no points.
  static Result<Matrix> make(std::size_t n, std::span<const std::size_t> starts, std::span<const std::size_t> rows,
                             std::span<const Complex> values, Form form);

  // The same view with one point per unknown attached (borrowed too);
  // "{len} positions for {n} unknowns" unless there are exactly n.
  Result<Matrix> with_points(std::span<const Point> points) const;

  std::size_t n() const { return n_; }
  std::span<const std::size_t> starts() const { return starts_; }
  std::span<const std::size_t> rows() const { return rows_; }
  std::span<const Complex> values() const { return values_; }
  std::optional<std::span<const Point>> points() const { return points_; }
  Form form() const { return form_; }
  std::size_t entries() const { return rows_.size(); }

 private:
  Matrix() = default;
  std::size_t n_ = 0;
  std::span<const std::size_t> starts_, rows_;
  std::span<const Complex> values_;
  std::optional<std::span<const Point>> points_;
  Form form_ = Form::General;
};

// One (row, column, value) entry of a matrix being assembled.
using Triplet = sparse::Triplet;

// An owned n x n compressed-column matrix, assembled by sparse::assemble:
// rows sorted within each column, entries given twice for one position
// summed in triplet order.
class Columns {
 public:
  // Refuses a triplet outside n x n, or sizes the assembly can't index:
  // "can't assemble the matrix: {library's error in debug form}". O(entries log).
  static Result<Columns> from_triplets(std::size_t n, std::span<const Triplet> triplets);

  // Matrix::make over the owned arrays; the view borrows *this.
  Result<Matrix> matrix(Form form) const;

  std::size_t n() const { return n_; }
  const std::vector<std::size_t>& starts() const { return starts_; }
  const std::vector<std::size_t>& rows() const { return rows_; }
  const std::vector<Complex>& values() const { return values_; }

 private:
  std::size_t n_ = 0;
  std::vector<std::size_t> starts_{0};
  std::vector<std::size_t> rows_;
  std::vector<Complex> values_;
};

}  // namespace quarnelite::backend
