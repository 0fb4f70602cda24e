#include "eigen/krylov_schur.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "backend/matrix.hpp"
#include "backend/registry.hpp"
#include "eigen/schur.hpp"
#include "eigen/vectors.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "numeric/eigen.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "sparse/library_lu.hpp"

namespace quarnelite::eigen {

// One of the two: the own LU's factors, or the library LU.
struct Shifted::Factors {
  std::unique_ptr<backend::Factorization> own;
  std::optional<sparse::LibraryLu> library;
};

struct AnalysisCache::State {
  std::vector<std::size_t> starts, rows;  // the analysed pattern
  std::shared_ptr<const backend::Analysis> analysis;
  std::size_t made = 0;
};

AnalysisCache::AnalysisCache() : state_(std::make_unique<State>()) {}
AnalysisCache::AnalysisCache(AnalysisCache&&) noexcept = default;
AnalysisCache& AnalysisCache::operator=(AnalysisCache&&) noexcept = default;
AnalysisCache::~AnalysisCache() = default;
std::size_t AnalysisCache::analyses() const { return state_ ? state_->made : 0; }

namespace {

using Vector = std::vector<Complex>;
constexpr double kLeastNormal = 0x1p-1022;

using vectors::dot;
using vectors::modulus;
using vectors::norm;

// Rows per chunk of the basis sweeps: a chunk of w stays in the first-level
// cache while the basis streams past it, and the basis's chunk stays in the
// second-level cache between two uses. Fixed, so that every sum is cut the
// same way whatever the thread count.
constexpr std::size_t kChunk = 1024;

std::size_t chunks(std::size_t n) { return (n + kChunk - 1) / kChunk; }

// The chunk sums in chunk order: slots[c * width + i] for chunk c.
std::vector<Complex> sum_chunks(const std::vector<Complex>& slots, std::size_t width) {
  std::vector<Complex> out(width, Complex(0.0));
  for (std::size_t c = 0; c * width < slots.size(); ++c)
    for (std::size_t i = 0; i < width; ++i) out[i] += slots[c * width + i];
  return out;
}

// Rows [first, last) of w: the coefficients v_i^H w into slots[i] (and
// |w|^2 into slots[count]).
void chunk_dots(const Vector& w, const std::vector<Vector>& basis, std::size_t count, std::size_t first,
                std::size_t last, Complex* slots) {
  const std::span<const Complex> wc(w.data() + first, last - first);
  for (std::size_t i = 0; i < count; ++i)
    slots[i] = dot(std::span<const Complex>(basis[i].data() + first, last - first), wc);
  double s = 0.0;
  for (const Complex& z : wc) s += z.real() * z.real() + z.imag() * z.imag();
  slots[count] = s;
}

// Rows [first, last) of w -= sum_i h_i v_i, the products written out as in
// vectors::subtract.
void chunk_update(Vector& w, const std::vector<Vector>& basis, const std::vector<Complex>& h, std::size_t first,
                  std::size_t last) {
  Complex* wc = w.data();
  for (std::size_t i = 0; i < h.size(); ++i) {
    const double a = h[i].real(), b = h[i].imag();
    const Complex* v = basis[i].data();
    for (std::size_t q = first; q < last; ++q) {
      const double x = v[q].real(), y = v[q].imag();
      wc[q] = {wc[q].real() - (a * x - b * y), wc[q].imag() - (a * y + b * x)};
    }
  }
}

struct Norms {
  double before, after;  // |w| before and after the orthogonalisation
};

// Classical Gram-Schmidt of w against basis[0..count), a second pass when
// the first lost more than 30% of the norm (Daniel, Gragg, Kaufman and
// Stewart's criterion) or `twice`. Three sweeps over the basis, each over
// fixed row chunks in parallel: the coefficients h = V^H w; w -= V h with,
// chunk by chunk, the second pass's coefficients V^H w; then that pass's
// update. The coefficients are added to `add` (nullptr discards them).
Norms orthogonalise(Vector& w, const std::vector<Vector>& basis, std::size_t count, Complex* add, bool twice) {
  const std::size_t n = w.size(), parts = chunks(n), width = count + 1;
  std::vector<Complex> slots(parts * width);
  pool::for_each(parts, [&](std::size_t c) {
    chunk_dots(w, basis, count, c * kChunk, std::min(n, (c + 1) * kChunk), slots.data() + c * width);
  });
  std::vector<Complex> h = sum_chunks(slots, width);
  const double before = std::sqrt(h[count].real());
  h.pop_back();
  pool::for_each(parts, [&](std::size_t c) {
    const std::size_t first = c * kChunk, last = std::min(n, first + kChunk);
    chunk_update(w, basis, h, first, last);
    chunk_dots(w, basis, count, first, last, slots.data() + c * width);
  });
  if (add != nullptr)
    for (std::size_t i = 0; i < count; ++i) add[i] += h[i];
  h = sum_chunks(slots, width);
  const double after = std::sqrt(h[count].real());
  if (!twice && after > 0.7 * before) return {before, after};
  h.pop_back();
  if (add != nullptr)
    for (std::size_t i = 0; i < count; ++i) add[i] += h[i];
  std::vector<Complex> squares(parts);
  pool::for_each(parts, [&](std::size_t c) {
    const std::size_t first = c * kChunk, last = std::min(n, first + kChunk);
    chunk_update(w, basis, h, first, last);
    double s = 0.0;
    for (std::size_t q = first; q < last; ++q) s += w[q].real() * w[q].real() + w[q].imag() * w[q].imag();
    squares[c] = s;
  });
  return {before, std::sqrt(sum_chunks(squares, 1)[0].real())};
}

// The own LU's factors of `matrix` through the registry, the analysis taken
// from the cache while the pattern stays; null when the own solver is not
// registered, refuses the matrix or had to replace pivots (the library LU
// decides then).
std::unique_ptr<backend::Factorization> own_factors(const sparse::Compressed& matrix, const Factoring& factoring,
                                                    AnalysisCache::State* cache) {
  auto solver = backend::direct(backend::Choice::own());
  if (!solver) return nullptr;
  auto view = backend::Matrix::make(matrix.n, matrix.starts, matrix.row_indices, matrix.values,
                                    backend::Form::General);
  if (!view) return nullptr;
  if (factoring.points) {
    auto placed = view->with_points(*factoring.points);
    if (!placed) return nullptr;
    view = std::move(placed);
  }
  std::shared_ptr<const backend::Analysis> analysis;
  if (cache && cache->analysis && cache->starts == matrix.starts && cache->rows == matrix.row_indices)
    analysis = cache->analysis;
  if (!analysis) {
    auto made = (*solver)->analyse(*view);
    if (!made || !*made) return nullptr;
    analysis = std::move(*made);
    if (cache) {
      cache->starts = matrix.starts;
      cache->rows = matrix.row_indices;
      cache->analysis = analysis;
      ++cache->made;
    }
  }
  auto factors = analysis->factorize(*view);
  if (!factors || (*factors)->report().replaced_pivots > 0) return nullptr;
  return std::move(*factors);
}

// A x - lambda x
double residual(const Rows& rows, const Vector& x, Complex lambda) {
  Vector y = eigen::apply(rows, x);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] -= lambda * x[i];
  return norm(y);
}

}  // namespace

Rows row_lists(std::size_t n, std::span<const Triplet> triplets) {
  std::vector<std::size_t> counts(n, 0);
  for (const Triplet& t : triplets) {
    if (t.row >= n) panic("eigen: a row index beyond the matrix");
    ++counts[t.row];
  }
  Rows rows(n);
  for (std::size_t r = 0; r < n; ++r) rows[r].reserve(counts[r]);
  for (const Triplet& t : triplets) rows[t.row].emplace_back(t.column, t.value);
  return rows;
}

std::vector<Complex> apply(const Rows& rows, std::span<const Complex> x) {
  std::vector<Complex> y(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Complex s = 0.0;
    for (const auto& [column, value] : rows[r]) {
      if (column >= x.size()) panic("eigen::apply: column beyond the vector");
      s += value * x[column];
    }
    y[r] = s;
  }
  return y;
}

Shifted::Shifted(Rows rows, Complex sigma, std::unique_ptr<Factors> factors)
    : rows_(std::move(rows)), sigma_(sigma), factors_(std::move(factors)) {}
Shifted::Shifted(Shifted&&) noexcept = default;
Shifted& Shifted::operator=(Shifted&&) noexcept = default;
Shifted::~Shifted() = default;

Result<Shifted> Shifted::create(std::size_t n, std::span<const Triplet> entries, Complex sigma,
                                const Factoring& factoring) {
  Rows rows = row_lists(n, entries);
  // The library LU holds 32-bit indices and the assembly takes no index
  // outside the matrix: both are refused here, with this caller's words.
  if (n > static_cast<std::size_t>(INT_MAX))
    return error::invalid("eigenproblem", "a matrix of " + std::to_string(n) +
                                              " rows exceeds the sparse LU's 32-bit indices");
  for (const Triplet& e : entries)
    if (e.column >= n)
      return error::invalid("eigenproblem", "the entry at row " + std::to_string(e.row) + ", column " +
                                                std::to_string(e.column) + " lies outside the " +
                                                std::to_string(n) + " x " + std::to_string(n) + " matrix");
  std::vector<Triplet> shifted;
  shifted.reserve(entries.size() + n);
  shifted.insert(shifted.end(), entries.begin(), entries.end());
  for (std::size_t d = 0; d < n; ++d) shifted.push_back({d, d, -sigma});
  const sparse::Compressed matrix = sparse::assemble(n, shifted);
  if (n >= kOwnLuFrom)
    if (auto own = own_factors(matrix, factoring, factoring.cache ? factoring.cache->state_.get() : nullptr))
      return Shifted(std::move(rows), sigma, std::make_unique<Factors>(Factors{std::move(own), std::nullopt}));
  auto lu = sparse::LibraryLu::factor(matrix.view());
  if (!lu) return error::invalid("eigenproblem", "the shifted matrix is singular: " + lu.error());
  auto factors = std::make_unique<Factors>(Factors{nullptr, std::move(*lu)});
  return Shifted(std::move(rows), sigma, std::move(factors));
}

std::vector<Complex> Shifted::solve(std::span<const Complex> v) const {
  if (v.size() != rows_.size()) panic("eigen::Shifted::solve: vector of the wrong length");
  if (factors_->own) {
    auto x = factors_->own->solve(v);
    if (!x) panic("eigen::Shifted::solve: the own factors refused a right-hand side of their size");
    return std::move(*x);
  }
  std::vector<Complex> x(v.size());
  factors_->library->solve(v, x);
  return x;
}

bool Shifted::own() const { return factors_->own != nullptr; }

namespace {

// The given start when it has n entries and a finite nonzero norm, else a
// fixed, reproducible one (smooth, every entry nonzero); unit 2-norm.
Vector starting_vector(std::size_t n, std::span<const Complex> start) {
  Vector v0(start.begin(), start.end());
  double v0_norm = v0.size() == n ? norm(v0) : 0.0;
  if (!(v0_norm > 0.0 && std::isfinite(v0_norm))) {
    v0.assign(n, Complex(0.0));
    for (std::size_t q = 0; q < n; ++q) {
      const double dq = static_cast<double>(q);
      v0[q] = Complex(1.0 + 0.5 * std::sin(0.7 * dq), 0.25 * std::cos(1.3 * dq));
    }
    v0_norm = norm(v0);
  }
  for (Complex& x : v0) x /= v0_norm;
  return v0;
}

// A reproducible direction for step j, to leave an invariant subspace.
Vector fresh_direction(std::size_t n, std::size_t j) {
  Vector r(n);
  const double jd = static_cast<double>(j + 2);
  for (std::size_t q = 0; q < n; ++q) {
    const double qd = static_cast<double>(q + 1);
    r[q] = Complex(std::sin((qd * 0.37) * jd), std::cos(qd * 0.61 + 1.7 * jd));
  }
  return r;
}

// The Arnoldi relation (A - sigma I)^-1 V_m = V_{m+1} H as it grows.
struct Arnoldi {
  std::vector<Vector> basis;  // orthonormal; one more than H's columns
  schur::Matrix h;            // (m + 1) x m
  std::vector<Complex> column;
};

// Extends the basis from j0 to m vectors (fewer when the space is invariant
// and no fresh direction is left): the count m' reached, or nullopt when
// `stop` says so before a solve.
std::optional<std::size_t> extend(const Shifted& op, Arnoldi& arnoldi, std::size_t j0, std::size_t m, Record& record,
                                  const std::function<bool()>& stop) {
  const std::size_t n = op.size();
  std::vector<Vector>& basis = arnoldi.basis;
  schur::Matrix& h = arnoldi.h;
  for (std::size_t j = j0; j < m; ++j) {
    if (stop()) return std::nullopt;
    Vector w = op.solve(basis[j]);
    ++record.solves;
    std::fill(arnoldi.column.begin(), arnoldi.column.end(), Complex(0.0));
    const auto [nu0, nu] = orthogonalise(w, basis, j + 1, arnoldi.column.data(), false);
    for (std::size_t i = 0; i <= j; ++i) h(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) += arnoldi.column[i];
    const auto jj = static_cast<Eigen::Index>(j);
    if (nu > 1e-14 * std::max(nu0, kLeastNormal)) {
      h(jj + 1, jj) = nu;
      pool::for_chunks(n, kChunk, [&](std::size_t first, std::size_t last) {
        for (std::size_t q = first; q < last; ++q) w[q] /= nu;
      });
      basis.push_back(std::move(w));
    } else {
      // Invariant subspace: continue with a fresh direction orthogonal to it.
      h(jj + 1, jj) = 0.0;
      Vector r = fresh_direction(n, j);
      const auto [r_before, r_norm] = orthogonalise(r, basis, j + 1, nullptr, true);
      const double theta = 1e-8 * r_before;
      if (r_norm > theta) {
        for (Complex& x : r) x /= r_norm;
        basis.push_back(std::move(r));
      } else {
        basis.emplace_back(n, Complex(0.0));
        record.largest_basis = std::max(record.largest_basis, basis.size());
        return j + 1;
      }
    }
    record.largest_basis = std::max(record.largest_basis, basis.size());
  }
  return m;
}

// Rayleigh-Ritz on the m' x m' quotient: its Schur form with the p largest
// |mu| first, the last row of H in that basis (b), and for the kk wanted
// values lambda = sigma + 1/mu their Ritz vectors (y, in the Schur basis)
// and relative residual estimates |b y| |f| / |mu| / max(1, |lambda|).
struct Ritz {
  schur::Form form;
  std::vector<Complex> b;
  std::vector<schur::Vector> y;
  std::vector<Complex> lambda;
  std::vector<double> rho;
  double worst = 0.0;  // largest estimate / tol
};

Result<Ritz> rayleigh_ritz(const Arnoldi& arnoldi, const Rows& rows, std::size_t mm, std::size_t p, std::size_t kk,
                           Complex sigma, double tol) {
  const schur::Matrix& h = arnoldi.h;
  const auto me = static_cast<Eigen::Index>(mm);
  auto form = schur::schur(h.topLeftCorner(me, me));
  if (!form) return std::unexpected(std::move(form.error()));
  Ritz ritz{std::move(*form), std::vector<Complex>(mm), std::vector<schur::Vector>(kk), std::vector<Complex>(kk),
            std::vector<double>(kk), 0.0};
  schur::Matrix& t = ritz.form.t;
  schur::Matrix& z = ritz.form.z;
  schur::order(t, z, 0, p, schur::LargerModulus{});
  for (std::size_t j = 0; j < mm; ++j) {
    Complex s = 0.0;
    for (std::size_t i = 0; i < mm; ++i)
      s += h(me, static_cast<Eigen::Index>(i)) * z(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    ritz.b[j] = s;
  }
  const double f = residual(rows, arnoldi.basis[mm], sigma);
  for (std::size_t i = 0; i < kk; ++i) {
    ritz.y[i] = schur::eigenvector(t, i);
    const Complex mu = t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
    ritz.lambda[i] = sigma + 1.0 / mu;
    Complex s = 0.0;
    for (std::size_t j = 0; j <= i; ++j) s += ritz.b[j] * ritz.y[i](static_cast<Eigen::Index>(j));
    const double estimate = modulus(s) * f / modulus(mu);
    ritz.rho[i] = estimate / std::max(1.0, modulus(ritz.lambda[i]));
    const double ratio = ritz.rho[i] / tol;
    if (ratio > ritz.worst) ritz.worst = ratio;  // NaN passed over
  }
  return ritz;
}

// Restart: V'_j = sum_i V_i Z(i, j) for j < p, by row blocks of at most 512,
// then the residual vector; H becomes the leading p x p of T over the row b.
void restart(Arnoldi& arnoldi, const Ritz& ritz, std::size_t mm, std::size_t p) {
  std::vector<Vector>& basis = arnoldi.basis;
  const std::size_t n = basis.front().size();
  const auto me = static_cast<Eigen::Index>(mm);
  std::vector<Vector> kept(p, Vector(n));
  const auto zp = ritz.form.z.topLeftCorner(me, static_cast<Eigen::Index>(p));
  constexpr std::size_t kBlock = 512;
  // Each block is its own product: the blocks may run in any order.
  pool::for_each((n + kBlock - 1) / kBlock, [&](std::size_t b) {
    const std::size_t start = b * kBlock, count = std::min(kBlock, n - start);
    const auto rc = static_cast<Eigen::Index>(count);
    schur::Matrix block(rc, me), product(rc, static_cast<Eigen::Index>(p));
    for (std::size_t i = 0; i < mm; ++i)
      for (std::size_t r = 0; r < count; ++r) block(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(i)) =
          basis[i][start + r];
    product.noalias() = block * zp;
    for (std::size_t j = 0; j < p; ++j)
      for (std::size_t r = 0; r < count; ++r)
        kept[j][start + r] = product(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j));
  });
  kept.push_back(std::move(basis[mm]));
  basis = std::move(kept);
  schur::Matrix& h = arnoldi.h;
  h.setZero();
  const auto pe = static_cast<Eigen::Index>(p);
  h.topLeftCorner(pe, pe) = ritz.form.t.topLeftCorner(pe, pe).triangularView<Eigen::Upper>();
  for (Eigen::Index j = 0; j < pe; ++j) h(pe, j) = ritz.b[static_cast<std::size_t>(j)];
}

// The kk Ritz pairs from the restarted basis, when every true residual
// |A x - lambda x| <= tol max(1, |lambda|); nullopt at the first that fails.
std::optional<std::vector<Pair>> checked_pairs(const Arnoldi& arnoldi, const Ritz& ritz, const Rows& rows,
                                               std::size_t kk, double tol) {
  const std::vector<Vector>& basis = arnoldi.basis;
  const std::size_t n = basis.front().size();
  std::vector<Pair> pairs;
  pairs.reserve(kk);
  for (std::size_t i = 0; i < kk; ++i) {
    Vector x(n, Complex(0.0));
    for (std::size_t j = 0; j <= i; ++j) {
      const Complex c = ritz.y[i](static_cast<Eigen::Index>(j));
      for (std::size_t q = 0; q < n; ++q) x[q] += c * basis[j][q];
    }
    const double x_norm = norm(x);
    for (Complex& v : x) v /= x_norm;
    if (residual(rows, x, ritz.lambda[i]) > tol * std::max(1.0, modulus(ritz.lambda[i]))) return std::nullopt;
    pairs.push_back(Pair{ritz.lambda[i], std::move(x)});
  }
  return pairs;
}

}  // namespace

Result<std::optional<Converged>> krylov_schur(std::size_t n, std::span<const Triplet> entries, std::size_t k,
                                              std::optional<std::size_t> subspace, Complex sigma, double tol,
                                              const std::function<bool()>& stop) {
  return krylov_schur(n, entries, k, sigma, tol, stop, Options{subspace, {}, {}});
}

Result<std::optional<Converged>> krylov_schur(std::size_t n, std::span<const Triplet> entries, std::size_t k,
                                              Complex sigma, double tol, const std::function<bool()>& stop,
                                              const Options& options) {
  const std::optional<std::size_t> subspace = options.subspace;
  if (n == 0 || k == 0) return Converged{};
  if (stop()) return std::nullopt;
  auto made = Shifted::create(n, entries, sigma, options.factoring);
  if (!made) return std::unexpected(std::move(made.error()));
  const Shifted& op = *made;

  const std::size_t kp = std::min(k, n);
  const std::size_t m = subspace ? std::min(n, std::max(*subspace, kp + 1)) : std::min(n, std::max(2 * kp + 20,
                                                                                                   std::size_t{40}));
  const std::size_t keep = std::max<std::size_t>(1, std::min(m - 1, kp + (m - kp) / 2));

  Arnoldi arnoldi{{}, schur::Matrix::Zero(static_cast<Eigen::Index>(m + 1), static_cast<Eigen::Index>(m)),
                  std::vector<Complex>(m + 1)};
  arnoldi.basis.reserve(m + 1);
  arnoldi.basis.push_back(starting_vector(n, options.start));
  Record record;
  std::size_t j0 = 0;
  constexpr std::size_t kCycles = 200;

  for (std::size_t cycle = 1;; ++cycle) {
    const std::optional<std::size_t> mm = extend(op, arnoldi, j0, m, record, stop);
    if (!mm) return std::nullopt;
    // Keep at least the wanted values, and half the rest as a head start.
    const std::size_t p = std::max(std::min(*mm, keep), std::min(*mm, kp));
    const std::size_t kk = std::min(*mm, kp);
    auto ritz = rayleigh_ritz(arnoldi, op.rows(), *mm, p, kk, sigma, tol);
    if (!ritz) return std::unexpected(std::move(ritz.error()));
    record.worst.push_back(ritz->worst);
    record.ritz.push_back(ritz->lambda);
    record.estimates.push_back(ritz->rho);
    restart(arnoldi, *ritz, *mm, p);
    j0 = p;

    // The estimates are cheap but may flatter: every true residual decides.
    if (ritz->worst <= 1.0) {
      if (auto pairs = checked_pairs(arnoldi, *ritz, op.rows(), kk, tol))
        return Converged{std::move(*pairs), std::move(record)};
    }
    ++record.restarts;
    if (cycle >= kCycles)
      return error::invalid("eigenproblem", std::to_string(kp) + " eigenpairs near " + format::complex(sigma) +
                                                " didn't converge in " + std::to_string(kCycles) +
                                                " restarts of a Krylov space of " + std::to_string(m));
  }
}

Result<std::vector<Pair>> nearest(std::size_t n, std::span<const Triplet> entries, std::size_t k, Complex sigma,
                                  double tol) {
  QUARNELITE_ASSIGN_OR_RETURN(auto outcome,
                              krylov_schur(n, entries, k, std::nullopt, sigma, tol, [] { return false; }));
  if (!outcome) return std::vector<Pair>{};
  return std::move(outcome->pairs);
}

}  // namespace quarnelite::eigen
