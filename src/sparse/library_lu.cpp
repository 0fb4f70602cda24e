#include "sparse/library_lu.hpp"

#include <climits>

#include "numeric/eigen.hpp"
#include "panic.hpp"

namespace quarnelite::sparse {
namespace {

using Complex = LibraryLu::Complex;
using SparseMatrix = Eigen::SparseMatrix<Complex, Eigen::ColMajor, int>;
using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

// The library default-constructs its ordering inside analyzePattern, so the
// order to hand over travels through this thread's slot: set just around the
// call by GivenOrder. The library then redoes only the cheap part of its
// analysis (column elimination tree, postorder) on the given order, exactly
// as it would after computing that order itself.
thread_local const Permutation* given_order = nullptr;

struct GivenOrdering {
  using PermutationType = Permutation;
  template <typename Matrix>
  void operator()(const Matrix&, PermutationType& perm) const {
    if (given_order == nullptr) panic("sparse::LibraryLu: analysis without an order");
    perm = *given_order;
  }
};

class GivenOrder {
 public:
  explicit GivenOrder(const Permutation& order) { given_order = &order; }
  ~GivenOrder() { given_order = nullptr; }
  GivenOrder(const GivenOrder&) = delete;
  GivenOrder& operator=(const GivenOrder&) = delete;
};

using Lu = Eigen::SparseLU<SparseMatrix, GivenOrdering>;

// The library's matrix of a checked view: already compressed, sorted and
// duplicate-free, so copying gives what triplet assembly would.
SparseMatrix to_library(const Csc& a) {
  if (a.rows != a.columns || !LibraryLu::fits(a.columns, a.values.size()))
    panic("sparse::LibraryLu: a matrix that is not square or too large for 32-bit indices");
  const int n = static_cast<int>(a.columns);
  SparseMatrix m(n, n);
  m.resizeNonZeros(static_cast<Eigen::Index>(a.values.size()));
  for (std::size_t j = 0; j <= a.columns; ++j) m.outerIndexPtr()[j] = static_cast<int>(a.starts[j]);
  for (std::size_t p = 0; p < a.values.size(); ++p) {
    m.innerIndexPtr()[p] = static_cast<int>(a.row_indices[p]);
    m.valuePtr()[p] = a.values[p];
  }
  return m;
}

Permutation colamd(const SparseMatrix& pattern) {
  Permutation order;
  Eigen::COLAMDOrdering<int>()(pattern, order);
  return order;
}

}  // namespace

class LibraryLu::Ordering {
 public:
  explicit Ordering(Permutation order) : order(std::move(order)) {}
  Permutation order;
};

struct LibraryLu::Factors {
  std::size_t n = 0;
  Lu lu;
};

bool LibraryLu::fits(std::size_t n, std::size_t entries) {
  return n <= static_cast<std::size_t>(INT_MAX) && entries <= static_cast<std::size_t>(INT_MAX);
}

std::shared_ptr<const LibraryLu::Ordering> LibraryLu::order(const Csc& pattern) {
  return std::make_shared<const Ordering>(colamd(to_library(pattern)));
}

std::expected<LibraryLu, std::string> LibraryLu::factor(const Csc& matrix, const Ordering* ordering) {
  const SparseMatrix a = to_library(matrix);
  auto factors = std::make_unique<Factors>();
  factors->n = matrix.columns;
  {
    const Permutation own = ordering == nullptr ? colamd(a) : Permutation();
    const GivenOrder given(ordering == nullptr ? own : ordering->order);
    factors->lu.analyzePattern(a);  // sets no status: failures show in factorize's
  }
  factors->lu.factorize(a);
  if (factors->lu.info() != Eigen::Success) return std::unexpected(factors->lu.lastErrorMessage());
  return LibraryLu(std::move(factors));
}

LibraryLu::LibraryLu(std::unique_ptr<Factors> factors) : factors_(std::move(factors)) {}
LibraryLu::LibraryLu(LibraryLu&&) noexcept = default;
LibraryLu& LibraryLu::operator=(LibraryLu&&) noexcept = default;
LibraryLu::~LibraryLu() = default;

std::size_t LibraryLu::n() const { return factors_->n; }

double LibraryLu::log_abs_determinant() const { return factors_->lu.logAbsDeterminant().real(); }

namespace {

using Vector = Eigen::Matrix<Complex, Eigen::Dynamic, 1>;
using Dense = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

void check(std::size_t n, std::size_t b, std::size_t x, std::size_t columns) {
  if (b != n * columns || x != n * columns) panic("sparse::LibraryLu: a solve of the wrong length");
}

}  // namespace

// The library's vector loops peel by the alignment of their arrays, so the
// last bits of a solve would follow where the caller's arrays happen to lie:
// every solve runs on the library's own (always fully aligned) copies.
// The transposed view needs a non-const handle; its solves only read.
void LibraryLu::solve(std::span<const Complex> b, std::span<Complex> x) const {
  check(n(), b.size(), x.size(), 1);
  const auto size = static_cast<Eigen::Index>(n());
  const Vector in = Eigen::Map<const Vector>(b.data(), size);
  const Vector out = factors_->lu.solve(in);
  Eigen::Map<Vector>(x.data(), size) = out;
}

void LibraryLu::solve_transposed(std::span<const Complex> b, std::span<Complex> x) const {
  check(n(), b.size(), x.size(), 1);
  const auto size = static_cast<Eigen::Index>(n());
  const Vector in = Eigen::Map<const Vector>(b.data(), size);
  const Vector out = factors_->lu.transpose().solve(in);
  Eigen::Map<Vector>(x.data(), size) = out;
}

void LibraryLu::solve_columns(std::span<const Complex> b, std::span<Complex> x, std::size_t columns) const {
  check(n(), b.size(), x.size(), columns);
  const auto rows = static_cast<Eigen::Index>(n());
  const auto cols = static_cast<Eigen::Index>(columns);
  const Dense in = Eigen::Map<const Dense>(b.data(), rows, cols);
  const Dense out = factors_->lu.solve(in);
  Eigen::Map<Dense>(x.data(), rows, cols) = out;
}

void LibraryLu::solve_columns_transposed(std::span<const Complex> b, std::span<Complex> x, std::size_t columns) const {
  check(n(), b.size(), x.size(), columns);
  const auto rows = static_cast<Eigen::Index>(n());
  const auto cols = static_cast<Eigen::Index>(columns);
  const Dense in = Eigen::Map<const Dense>(b.data(), rows, cols);
  const Dense out = factors_->lu.transpose().solve(in);
  Eigen::Map<Dense>(x.data(), rows, cols) = out;
}

}  // namespace quarnelite::sparse
