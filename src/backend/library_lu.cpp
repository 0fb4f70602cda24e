/*
 * Wraps the library's sparse LU as a direct solver. analyse only refuses the symmetric form and
 * records n. factorize checks the size and index limits, factors the whole matrix and refuses a
 * non-finite log-determinant. The factors object then solves plain or transposed systems against
 * the kept LU, and an empty system skips the library entirely.
 */
#include "backend/library_lu.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "backend/choice.hpp"
#include "format/quote.hpp"
#include "numeric/eigen.hpp"
#include "sparse/library_lu.hpp"

namespace quarnelite::backend {
namespace {

const std::string name = LibraryLu::registered_name;

// Owns the LU and the time factorize took; its report has no entry counts, no replaced pivots and
// zero analysis time.
class LibraryLuFactors final : public Factorization {
 public:
  LibraryLuFactors(std::optional<sparse::LibraryLu> lu, std::size_t n, double seconds)
      : lu_(std::move(lu)), n_(n), seconds_(seconds) {}

  Result<std::vector<Complex>> solve(std::span<const Complex> rhs) const override { return run(rhs, false); }
  Result<std::vector<Complex>> solve_transpose(std::span<const Complex> rhs) const override { return run(rhs, true); }
  Report report() const override { return Report{std::nullopt, std::nullopt, 0, 0.0, seconds_}; }

 private:
  // The right-hand side's length is checked first; for n = 0 the zero-length result returns before
  // lu_, which is empty then, is touched.
  Result<std::vector<Complex>> run(std::span<const Complex> rhs, bool transpose) const {
    if (auto ok = check_rhs(rhs.size(), n_); !ok) return std::unexpected(ok.error());
    std::vector<Complex> x(n_);
    if (n_ == 0) return x;
    if (transpose) {
      lu_->solve_transposed(rhs, x);
    } else {
      lu_->solve(rhs, x);
    }
    return x;
  }

  std::optional<sparse::LibraryLu> lu_;  // absent for n = 0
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
    // Timing starts before the index-limit check, so the reported seconds include it along with
    // the library's own symbolic analysis.
    const auto start = std::chrono::steady_clock::now();
    // Refused before the library sees the matrix.
    if (!sparse::LibraryLu::fits(n_, matrix.entries())) {
      return error::invalid("backend", fmt::format("{} can't assemble the matrix: {}", name,
                                                   format::quoted("more entries or unknowns than 32-bit indices hold")));
    }
    std::optional<sparse::LibraryLu> lu;
    if (n_ > 0) {
      // A borrowed view of the already checked arrays; the library factors it in one call.
      const sparse::Csc view{n_, n_, matrix.starts(), matrix.rows(), matrix.values()};
      auto factors = sparse::LibraryLu::factor(view);
      if (!factors) {
        return error::invalid("backend", fmt::format("{}'s LU failed: {}", name, format::quoted(factors.error())));
      }
      // A zero or non-finite pivot would solve to inf or NaN: refuse it here.
      if (!std::isfinite(factors->log_abs_determinant())) {
        return error::invalid("backend", fmt::format("{}'s LU failed: {}", name, format::quoted("a pivot is zero or not finite")));
      }
      lu = std::move(*factors);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::make_unique<LibraryLuFactors>(std::move(lu), n_, seconds);
  }

 private:
  std::size_t n_;
};

}  // namespace

Capabilities LibraryLu::capabilities() const {
  // The version is built from the library's world and major version macros, e.g. 3 and 4 give
  // "3.4".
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
