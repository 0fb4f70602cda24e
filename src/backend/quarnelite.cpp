/*
 * Puts the own multifrontal factorization behind the direct-solver interfaces. analyse times the
 * symbolic analysis, using the matrix's positions when attached and the symmetric path for
 * Form::Symmetric. factorize times the numeric factorization with the optional dense kernels. The
 * factors object checks each right-hand side's length and forwards the solves, and each report
 * carries the analysis seconds alongside the factorization's own.
 */
#include "backend/quarnelite.hpp"

#include <chrono>

#include "panic.hpp"
#include "sparse/multifrontal/multifrontal.hpp"
#include "version.hpp"

namespace quarnelite::backend {
namespace {

using sparse::multifrontal::Multifrontal;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A view over the matrix's borrowed arrays, square by construction.
sparse::Csc csc(const Matrix& m) { return sparse::Csc{m.n(), m.n(), m.starts(), m.rows(), m.values()}; }

class OwnFactors final : public Factorization {
 public:
  OwnFactors(Multifrontal factors, Report report) : factors_(std::move(factors)), report_(report) {}

  Result<std::vector<Complex>> solve(std::span<const Complex> rhs) const override {
    if (auto ok = check_rhs(rhs.size(), factors_.analysis->n); !ok) return std::unexpected(ok.error());
    return factors_.solve(rhs);
  }
  // One pass over the factors for all the columns; each column gets the bits
  // of its own solve.
  Result<pool::ComplexBuffer> solve_many(std::span<const Complex> rhs, std::size_t count) const override {
    // An empty block returns before rhs.size() is divided by count.
    if (count == 0) return pool::ComplexBuffer{};
    expect(rhs.size() % count == 0, "a block of right-hand sides of unequal lengths");
    // Each of the count columns must be n long; e.g. 12 values with count 3 give columns of 4.
    if (auto ok = check_rhs(rhs.size() / count, factors_.analysis->n); !ok) return std::unexpected(ok.error());
    return factors_.solve_many(rhs, count);
  }
  Result<std::vector<Complex>> solve_transpose(std::span<const Complex> rhs) const override {
    if (auto ok = check_rhs(rhs.size(), factors_.analysis->n); !ok) return std::unexpected(ok.error());
    return factors_.solve_transpose(rhs);
  }
  Report report() const override { return report_; }

 private:
  Multifrontal factors_;
  Report report_;
};

class OwnAnalysis final : public Analysis {
 public:
  OwnAnalysis(std::shared_ptr<const sparse::multifrontal::Analysis> analysis,
              std::shared_ptr<const dense::DenseKernels> kernels, double seconds)
      : analysis_(std::move(analysis)), kernels_(std::move(kernels)), seconds_(seconds) {}

  Form form() const override { return analysis_->symmetric ? Form::Symmetric : Form::General; }

  Result<std::unique_ptr<Factorization>> factorize(const Matrix& matrix) const override {
    const auto start = Clock::now();
    // Without kernels, the pointer passed is null.
    auto factors = Multifrontal::with_kernels(analysis_, csc(matrix), kernels_.get());
    if (!factors) return std::unexpected(factors.error());
    // Factor entries come from the analysis and replaced pivots from this factorization; the
    // analysis seconds are repeated in every report.
    Report report{analysis_->factor_entries, std::nullopt, factors->replaced_pivots, seconds_, seconds_since(start)};
    return std::make_unique<OwnFactors>(std::move(*factors), report);
  }

 private:
  std::shared_ptr<const sparse::multifrontal::Analysis> analysis_;
  std::shared_ptr<const dense::DenseKernels> kernels_;
  double seconds_;
};

}  // namespace

Capabilities Quarnelite::capabilities() const {
  Capabilities c = Capabilities::make("quarnelite", std::string(quarnelite::version), "BSD-3-Clause");
  c.threading = Threading::pool();
  c.flags = {true, true, true, true};
  // With kernels, the record is merged through dense::capabilities, which changes the name,
  // version, licence and threading.
  if (kernels_) return dense::capabilities(std::move(c), *kernels_);
  return c;
}

Result<std::shared_ptr<const Analysis>> Quarnelite::analyse(const Matrix& matrix) const {
  const auto start = Clock::now();
  sparse::Points points;
  // Positions are optional; without them, points stays default.
  if (auto p = matrix.points()) points = *p;
  auto analysis = matrix.form() == Form::Symmetric ? sparse::multifrontal::Analysis::make_symmetric(csc(matrix), points)
                                                   : sparse::multifrontal::Analysis::make(csc(matrix), points);
  if (!analysis) return std::unexpected(analysis.error());
  // A decline is a success holding a null pointer, not an error, so callers must test the pointer.
  if (!*analysis) return std::shared_ptr<const Analysis>();  // declined: not symmetric enough
  const double seconds = seconds_since(start);
  return std::make_shared<const OwnAnalysis>(std::move(*analysis), kernels_, seconds);
}

}  // namespace quarnelite::backend
