/*
 * Assembles, factors and solves the shifted matrices zB - A at the contour solver's quadrature
 * nodes. matrix builds zB - A from triplets, and make_analysis runs the multifrontal analysis
 * once, giving null when that analysis reports a simplicial result. factor reuses that analysis,
 * re-analyses when pivots were replaced, or falls back to the library LU when the analysis is
 * null. solve refines against the row-list products in operators, which must point at live
 * Operators before it is called.
 */
#include "eigen/shifts.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "eigen/vectors.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "panic.hpp"
#include "sparse/library_lu.hpp"
#include "sparse/multifrontal/analysis.hpp"
#include "sparse/multifrontal/multifrontal.hpp"

namespace quarnelite::eigen::contour {
namespace {

constexpr const char* kWhat = "contour eigensolver";

using vectors::norm;

}  // namespace

Rows Rows::make(std::size_t n, std::span<const Triplet> triplets) {
  Rows rows;
  rows.lists_ = row_lists(n, triplets);
  return rows;
}

std::vector<Complex> Rows::apply(std::span<const Complex> x) const { return eigen::apply(lists_, x); }

std::vector<Complex> Operators::b_times(std::span<const Complex> x) const {
  if (b) return b->apply(x);
  return std::vector<Complex>(x.begin(), x.end());
}

Factors::Factors(std::shared_ptr<const sparse::multifrontal::Multifrontal> own) : own_(std::move(own)) {}
Factors::Factors(std::shared_ptr<const sparse::LibraryLu> library) : library_(std::move(library)) {}

std::vector<Complex> Factors::solve(std::span<const Complex> b) const {
  // The multifrontal factors take precedence whenever own_ is set.
  if (own_) return own_->solve(b);
  std::vector<Complex> x(b.size());
  library_->solve(b, x);
  return x;
}

// Library LU factors report no replaced pivots.
std::size_t Factors::replaced_pivots() const { return own_ ? own_->replaced_pivots : 0; }

Result<Assembled> Shifts::matrix(const Pencil& pencil, Complex z) {
  const std::size_t n = pencil.n;
  std::vector<Triplet> triplets;
  triplets.reserve(pencil.a.size() + n + (pencil.b ? pencil.b->size() : 0));
  // A's negated entries come first, then zB's, so repeated positions sum in this order.
  for (const Triplet& t : pencil.a) triplets.push_back({t.row, t.column, -t.value});
  if (pencil.b) {
    for (const Triplet& t : *pencil.b) triplets.push_back({t.row, t.column, z * t.value});
    // Explicit zeros give the assembled pattern a full diagonal in both branches, whatever entries
    // B has.
    for (std::size_t k = 0; k < n; ++k) triplets.push_back({k, k, Complex(0.0)});
  } else {
    for (std::size_t k = 0; k < n; ++k) triplets.push_back({k, k, z});
  }
  // Checked before assembly; the message names the first triplet out of range.
  if (const auto k = sparse::first_outside(n, triplets)) {
    const Triplet& t = triplets[*k];
    return error::invalid(kWhat, "the shifted matrix: the entry at row " + std::to_string(t.row) + ", column " +
                                     std::to_string(t.column) + " lies outside the " + std::to_string(n) + " x " +
                                     std::to_string(n) + " matrix");
  }
  return sparse::assemble(n, triplets);
}

Result<std::shared_ptr<const sparse::multifrontal::Analysis>> Shifts::make_analysis(const Pencil& pencil, Complex z) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto m, matrix(pencil, z));
  auto analysis = sparse::multifrontal::Analysis::make(m.view(), pencil.points);
  if (analysis) return std::move(*analysis);
  // Recognised by the word in the error text; a null analysis sends every node to the library LU.
  if (analysis.error().message().find("simplicial") != std::string::npos)
    return std::shared_ptr<const sparse::multifrontal::Analysis>{};
  return std::unexpected(std::move(analysis.error()));
}

Result<Factors> Shifts::factor(const Pencil& pencil,
                               const std::shared_ptr<const sparse::multifrontal::Analysis>& analysis, Complex z) {
  using sparse::multifrontal::Analysis;
  using sparse::multifrontal::Multifrontal;
  QUARNELITE_ASSIGN_OR_RETURN(const auto m, matrix(pencil, z));
  const sparse::Csc view = m.view();
  if (analysis) {
    QUARNELITE_ASSIGN_OR_RETURN(auto own, Multifrontal::with_kernels(analysis, view, nullptr));
    // No pivots replaced: the shared analysis served these values, so it is kept.
    if (own.replaced_pivots == 0) return Factors(std::make_shared<const Multifrontal>(std::move(own)));
    // Pivots were replaced: this node's values need their own matching and
    // ordering. The fresh analysis belongs to these factors alone.
    QUARNELITE_ASSIGN_OR_RETURN(const auto fresh, Analysis::make(view, pencil.points));
    QUARNELITE_ASSIGN_OR_RETURN(auto again, Multifrontal::with_kernels(fresh, view, nullptr));
    return Factors(std::make_shared<const Multifrontal>(std::move(again)));
  }
  // Reached only when the analysis is null.
  const std::string at = "the shifted matrix at " + format::complex(z) + " is singular: ";
  // Refuses sizes or nonzero counts that do not fit 32-bit indices instead of calling the
  // factorisation.
  if (!sparse::LibraryLu::fits(m.n, m.values.size()))
    return error::invalid(kWhat, at + "too large for the sparse LU's 32-bit indices");
  auto library = sparse::LibraryLu::factor(view);
  if (!library) return error::invalid(kWhat, at + library.error());
  return Factors(std::make_shared<const sparse::LibraryLu>(std::move(*library)));
}

std::vector<Complex> Shifts::solve(const Factors& factors, std::span<const Complex> b, Complex z) const {
  std::vector<Complex> x = factors.solve(b);
  // With b = 0, tau is 0, so the loop stops early only on an exactly zero residual; otherwise it
  // stops after three corrections.
  const double tau = 1e-15 * norm(b);
  for (int step = 0; step < 3; ++step) {
    const std::vector<Complex> bx = operators->b_times(x);
    const std::vector<Complex> ax = operators->a.apply(x);
    std::vector<Complex> r(b.size());
    // The residual comes from the row-list products, not from the factors, so each correction
    // removes factorisation error; without B, bx is x itself.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[i] - (z * bx[i] - ax[i]);
    if (norm(r) <= tau) break;
    const std::vector<Complex> dx = factors.solve(r);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += dx[i];
  }
  return x;
}

}  // namespace quarnelite::eigen::contour
