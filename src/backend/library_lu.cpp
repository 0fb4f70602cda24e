#include "backend/library_lu.hpp"

#include <fmt/format.h>

#include "format/quote.hpp"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <chrono>
#include <climits>
#include <cmath>

#include "backend/choice.hpp"

namespace quarnelite::backend {
namespace {

using SparseMatrix = Eigen::SparseMatrix<Complex, Eigen::ColMajor, int>;
using Lu = Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>>;

const std::string name = LibraryLu::registered_name;

class LibraryLuFactors final : public Factorization {
 public:
  LibraryLuFactors(std::unique_ptr<Lu> lu, std::size_t n, double seconds) : lu_(std::move(lu)), n_(n), seconds_(seconds) {}

  Result<std::vector<Complex>> solve(std::span<const Complex> rhs) const override { return run(rhs, false); }
  Result<std::vector<Complex>> solve_transpose(std::span<const Complex> rhs) const override { return run(rhs, true); }
  Report report() const override { return Report{std::nullopt, std::nullopt, 0, 0.0, seconds_}; }

 private:
  Result<std::vector<Complex>> run(std::span<const Complex> rhs, bool transpose) const {
    if (auto ok = check_rhs(rhs.size(), n_); !ok) return std::unexpected(ok.error());
    std::vector<Complex> x(n_);
    if (n_ == 0) return x;
    Eigen::Map<const Eigen::VectorXcd> b(rhs.data(), static_cast<Eigen::Index>(n_));
    Eigen::Map<Eigen::VectorXcd> out(x.data(), static_cast<Eigen::Index>(n_));
    if (transpose) {
      out = lu_->transpose().solve(b);
    } else {
      out = lu_->solve(b);
    }
    return x;
  }

  std::unique_ptr<Lu> lu_;
  std::size_t n_;
  double seconds_;
};

class LibraryLuAnalysis final : public Analysis {
 public:
  explicit LibraryLuAnalysis(std::size_t n) : n_(n) {}
  Form form() const override { return Form::General; }

  Result<std::unique_ptr<Factorization>> factorize(const Matrix& matrix) const override {
    if (matrix.n() != n_) {
      return error::invalid("backend", fmt::format("a matrix of {} unknowns, analysed for {}", matrix.n(), n_));
    }
    const auto start = std::chrono::steady_clock::now();
    if (n_ > static_cast<std::size_t>(INT_MAX) || matrix.entries() > static_cast<std::size_t>(INT_MAX)) {
      return error::invalid("backend", fmt::format("{} can't assemble the matrix: {}", name,
                                                   format::quoted("more entries or unknowns than 32-bit indices hold")));
    }
    // The view is already compressed, sorted and duplicate-free: copying it
    // gives the matrix that triplet assembly would.
    const int n = static_cast<int>(n_);
    SparseMatrix a(n, n);
    a.resizeNonZeros(static_cast<Eigen::Index>(matrix.entries()));
    for (std::size_t j = 0; j <= n_; ++j) a.outerIndexPtr()[j] = static_cast<int>(matrix.starts()[j]);
    for (std::size_t p = 0; p < matrix.entries(); ++p) {
      a.innerIndexPtr()[p] = static_cast<int>(matrix.rows()[p]);
      a.valuePtr()[p] = matrix.values()[p];
    }
    auto lu = std::make_unique<Lu>();
    if (n_ > 0) {
      lu->analyzePattern(a);  // sets no status: failures show in factorize's
      lu->factorize(a);
      if (lu->info() != Eigen::Success) {
        return error::invalid("backend", fmt::format("{}'s LU failed: {}", name, format::quoted(lu->lastErrorMessage())));
      }
      // A zero or non-finite pivot would solve to inf or NaN: refuse it here.
      if (!std::isfinite(lu->logAbsDeterminant().real())) {
        return error::invalid("backend", fmt::format("{}'s LU failed: {}", name, format::quoted("a pivot is zero or not finite")));
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::make_unique<LibraryLuFactors>(std::move(lu), n_, seconds);
  }

 private:
  std::size_t n_;
};

}  // namespace

Capabilities LibraryLu::capabilities() const {
  Capabilities c = Capabilities::make(name, fmt::format("{}.{}", EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION), "MPL-2.0");
  c.threading = Threading::pool();
  c.flags = {true, false, true, false};
  return c;
}

Result<std::shared_ptr<const Analysis>> LibraryLu::analyse(const Matrix& matrix) const {
  if (matrix.form() == Form::Symmetric) {
    return error::invalid("backend", name + "'s sparse LU takes general matrices only");
  }
  return std::make_shared<const LibraryLuAnalysis>(matrix.n());
}

}  // namespace quarnelite::backend
