#pragma once
// Eigenpairs of a sparse complex matrix nearest a shift, by shift-invert
// Krylov-Schur (Stewart, SIMAX 23, 2001): A - sigma I is factorised once (the
// own multifrontal LU through the solver registry for large matrices, else
// the library's sparse LU) and the Krylov-Schur method runs on
// (A - sigma I)^-1, whose largest eigenvalues mu = 1/(lambda - sigma) belong
// to the eigenvalues lambda nearest sigma.
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "sparse/assembly.hpp"
#include "sparse/csc.hpp"

namespace quarnelite::eigen {

using Complex = std::complex<double>;

// One matrix entry; entries at one position add up.
using Triplet = sparse::Triplet;

// An eigenvalue with its unit 2-norm eigenvector.
struct Pair {
  Complex value;
  std::vector<Complex> vector;
};

// For each row, its (column, value) entries in input order; repeated
// positions stay separate and add up in products.
using Rows = std::vector<std::vector<std::pair<std::size_t, Complex>>>;

// The row lists of n x n triplets, in triplet order. Panics on a row index
// >= n (the caller's broken invariant).
Rows row_lists(std::size_t n, std::span<const Triplet> triplets);

// y_i = sum of value * x[column] over row i's entries, in list order.
// Panics when a column lies beyond x.
std::vector<Complex> apply(const Rows& rows, std::span<const Complex> x);

// The own LU's symbolic analysis of one pattern of A - sigma I, kept by a
// caller that factorises many matrices of one pattern (a sweep of
// wavelengths): made by the first factorisation that needs it, used again
// while the pattern stays the same, made anew when it changes. One
// factorisation at a time may use a cache.
class AnalysisCache {
 public:
  AnalysisCache();
  AnalysisCache(AnalysisCache&&) noexcept;
  AnalysisCache& operator=(AnalysisCache&&) noexcept;
  ~AnalysisCache();
  // How many analyses were made through this cache.
  std::size_t analyses() const;
  struct State;  // the analysed pattern and its analysis

 private:
  friend class Shifted;
  std::unique_ptr<State> state_;
};

// How A - sigma I is factorised: the positions of the unknowns for the own
// LU's nested dissection (else it orders by AMD), and a cache of its analysis.
struct Factoring {
  sparse::Points points;
  AnalysisCache* cache = nullptr;
};

// Matrices of at least this many rows are factorised by the own multifrontal
// LU (general form) through the solver registry: it beats the library LU
// there. A factorisation that had to replace tiny pivots, or that the own
// solver refuses, is made again by the library LU, whose verdict stands.
inline constexpr std::size_t kOwnLuFrom = 2000;

// The shift-invert operator: the rows of A and the sparse LU of A - sigma I.
class Shifted {
 public:
  // Errors (invalid "eigenproblem"): a column index >= n (a description of
  // the entry); a failed LU ("the shifted matrix is singular: {reason}").
  // A row index >= n is the caller's broken invariant: panics.
  static Result<Shifted> create(std::size_t n, std::span<const Triplet> entries, Complex sigma,
                                const Factoring& factoring = {});

  Shifted(Shifted&&) noexcept;
  Shifted& operator=(Shifted&&) noexcept;
  ~Shifted();

  // x with (A - sigma I) x = v (no conjugation). v has n entries.
  std::vector<Complex> solve(std::span<const Complex> v) const;

  const Rows& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }
  Complex sigma() const { return sigma_; }
  // Whether the own multifrontal LU holds the factors.
  bool own() const;

 private:
  struct Factors;
  Shifted(Rows rows, Complex sigma, std::unique_ptr<Factors> factors);
  Rows rows_;
  Complex sigma_;
  std::unique_ptr<Factors> factors_;
};

// Convergence history of one call, one entry per cycle.
struct Record {
  std::vector<double> worst;                  // largest estimate / tolerance
  std::vector<std::vector<Complex>> ritz;     // wanted Ritz values, nearest first
  std::vector<std::vector<double>> estimates; // relative residual estimates
  std::size_t restarts = 0;                   // cycles ended without convergence
  std::size_t solves = 0;                     // applications of (A - sigma I)^-1
  std::size_t largest_basis = 0;              // most basis vectors held at once
};

struct Converged {
  std::vector<Pair> pairs;  // nearest sigma first
  Record record;
};

// The k' = min(k, n) eigenpairs of the n x n matrix `entries` nearest sigma,
// each with true residual |A x - lambda x| <= tol max(1, |lambda|). The Krylov
// space holds m = min(n, max(subspace, k'+1)) vectors, or min(n, max(2k'+20,
// 40)) without a requested size. `stop` is polled before the factorisation
// and before every solve; a true answer returns nullopt (stopped).
// Errors (invalid "eigenproblem"): those of Shifted::create and schur::schur,
// and "{k'} eigenpairs near {sigma} didn't converge in 200 restarts of a
// Krylov space of {m}". n = 0 or k = 0 returns no pairs at once.
// Cost: one sparse LU, then per basis vector one pair of triangular solves and
// O(n m) work; the restart works on row blocks of at most 512 rows.
Result<std::optional<Converged>> krylov_schur(std::size_t n, std::span<const Triplet> entries, std::size_t k,
                                              std::optional<std::size_t> subspace, Complex sigma, double tol,
                                              const std::function<bool()>& stop);

// What a caller may add to a solve: a requested size as above; a start
// vector of n values (empty, zero or not finite: the fixed one), such as the
// modes of a neighbouring problem; and how to factorise.
struct Options {
  std::optional<std::size_t> subspace;
  std::span<const Complex> start;
  Factoring factoring;
};

// krylov_schur with options; the same contract.
Result<std::optional<Converged>> krylov_schur(std::size_t n, std::span<const Triplet> entries, std::size_t k,
                                              Complex sigma, double tol, const std::function<bool()>& stop,
                                              const Options& options);

// krylov_schur without a requested size and without stopping; the pairs only.
Result<std::vector<Pair>> nearest(std::size_t n, std::span<const Triplet> entries, std::size_t k, Complex sigma,
                                  double tol);

}  // namespace quarnelite::eigen
