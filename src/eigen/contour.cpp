#include "eigen/contour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "eigen/projected.hpp"
#include "eigen/vectors.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/eigen.hpp"
#include "numeric/saturate.hpp"
#include "panic.hpp"
#include "pool/memory.hpp"
#include "pool/pool.hpp"
#include "sparse/multifrontal/analysis.hpp"

namespace quarnelite::eigen::contour {
namespace {

using Vector = std::vector<Complex>;
using Block = std::vector<Vector>;
using Dense = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic>;
constexpr const char* kWhat = "contour eigensolver";

using vectors::dot;
using vectors::modulus;
using vectors::norm;
using vectors::subtract;

bool real_values(std::span<const Triplet> triplets) {
  // NaN != 0 holds, so a NaN imaginary part counts as nonzero.
  return std::ranges::all_of(triplets, [](const Triplet& t) { return t.value.imag() == 0.0; });
}

// The probe block Y, its product BY, the filtered block S, the basis Q and
// one solution block per node of a group live at once: refuse a probe count
// whose blocks cannot fit in the machine's memory before allocating them.
Status check_memory(std::size_t n, std::size_t p, std::size_t group) {
  const std::size_t blocks = 4 + group;
  const std::size_t limit = pool::available_memory();
  const std::size_t vector_bytes = sizeof(Complex);
  bool fits = true;
  std::size_t bytes = vector_bytes;
  for (std::size_t factor : {n, p, blocks}) {
    if (factor != 0 && bytes > limit / factor) {
      fits = false;
      break;
    }
    bytes *= factor;
  }
  if (fits && bytes <= limit) return {};
  return error::invalid(kWhat, "a block of " + std::to_string(p) + " probe vectors of " + std::to_string(n) +
                                   " values with its " + std::to_string(blocks - 1) +
                                   " working blocks needs more than the " + std::to_string(limit) +
                                   " bytes of memory this machine has: give a smaller subspace or a smaller region");
}

std::string non_convergence(std::size_t passes, std::size_t p) {
  return "the eigenpairs inside the region didn't converge in " + std::to_string(passes) +
         " filter passes (subspace " + std::to_string(p) + "); more quadrature points or a larger subspace may help";
}

}  // namespace

std::vector<std::vector<Complex>> rademacher(std::size_t p, std::size_t n) {
  std::uint64_t s = static_cast<std::uint64_t>(p) ^ 0x5eedc0deULL;
  std::vector<std::vector<Complex>> y(p, std::vector<Complex>(n));
  for (std::size_t j = 0; j < p; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      s += 0x9e3779b97f4a7c15ULL;
      std::uint64_t t = (s ^ (s >> 30)) * 0xbf58476d1ce4e5b9ULL;
      t = (t ^ (t >> 27)) * 0x94d049bb133111ebULL;
      y[j][i] = (t >> 63) != 0 ? -1.0 : 1.0;
    }
  return y;
}

namespace {

// Keep every node's factors between passes when they fit: at most 2^27
// stored entries over all nodes.
bool keep_factors(const Pencil& pencil, const Shifts& shifts, std::size_t nodes) {
  const std::size_t entries = shifts.analysis ? shifts.analysis->factor_entries : pencil.a.size() + pencil.n;
  constexpr std::size_t kKeepBelow = 0x8000001;  // 2^27 + 1
  return entries == 0 ||
         (nodes <= std::numeric_limits<std::size_t>::max() / entries && entries * nodes < kKeepBelow);
}

// The largest node modulus, which scales the residuals; NaN passed over.
double largest_modulus(std::span<const Complex> nodes) {
  double zmax = 0.0;
  for (const Complex& z : nodes) {
    const double m = modulus(z);
    if (m > zmax) zmax = m;
  }
  return zmax;
}

// What every filter pass of one solve shares.
struct Filter {
  const Pencil& pencil;
  const Quadrature& quadrature;
  const Operators& operators;
  const Shifts& shifts;
  std::size_t nodes;  // the first `nodes` of the quadrature; with `half` their mirrors are implied
  bool half;
  std::size_t group;  // nodes factorised at once
  std::vector<std::optional<Factors>>& slots;
};

// The factors of node k: kept from an earlier pass, or made now.
Result<Factors> node_factors(const Filter& f, std::size_t k) {
  std::optional<Factors> factors = std::move(f.slots[k]);
  f.slots[k].reset();
  if (factors) return std::move(*factors);
  return Shifts::factor(f.pencil, f.shifts.analysis, f.quadrature.nodes[k]);
}

// S = sum_k w_k (z_k B - A)^-1 B Y, the nodes taken `group` at a time on
// the pool and summed in node order; nullopt when `stop` says so before a
// group.
Result<std::optional<Block>> filter_pass(const Filter& f, const Block& y, const std::function<bool()>& stop) {
  const std::size_t n = f.pencil.n;
  Block by(y.size());
  for (std::size_t j = 0; j < y.size(); ++j) by[j] = f.operators.b_times(y[j]);
  Block s(y.size(), Vector(n, Complex(0.0)));
  for (std::size_t first = 0; first < f.nodes; first += f.group) {
    if (stop()) return std::optional<Block>{};
    const std::size_t count = std::min(f.group, f.nodes - first);
    std::vector<Result<Block>> solved(count, Block{});
    pool::for_each(count, [&](std::size_t g) {
      const std::size_t k = first + g;
      const Complex z = f.quadrature.nodes[k];
      auto factors = node_factors(f, k);
      if (!factors) {
        solved[g] = std::unexpected(std::move(factors.error()));
        return;
      }
      Block x(by.size());
      for (std::size_t j = 0; j < by.size(); ++j) x[j] = f.shifts.solve(*factors, by[j], z);
      if (f.shifts.keep) f.slots[k] = std::move(*factors);
      solved[g] = std::move(x);
    });
    for (std::size_t g = 0; g < count; ++g)
      if (!solved[g]) return std::unexpected(std::move(solved[g].error()));
    for (std::size_t g = 0; g < count; ++g) {
      const Complex w = f.quadrature.weights[first + g];
      const Block& x = *solved[g];
      for (std::size_t j = 0; j < s.size(); ++j)
        if (f.half) {
          // The mirrored node adds the conjugate: 2 Re(w x) in all.
          for (std::size_t i = 0; i < n; ++i) s[j][i] += 2.0 * (w * x[j][i]).real();
        } else {
          for (std::size_t i = 0; i < n; ++i) s[j][i] += w * x[j][i];
        }
    }
  }
  return std::optional<Block>(std::move(s));
}

// E[y^H P y] = trace P over the p probes: the count of eigenvalues inside.
double trace_estimate(const Block& y, const Block& s, std::size_t p) {
  double sum = 0.0;
  for (std::size_t j = 0; j < y.size(); ++j) sum += dot(y[j], s[j]).real();
  return sum / static_cast<double>(p);
}

// What the first estimate asks of the probe count.
struct Sizing {
  std::optional<error::Error> refusal;  // a given subspace too small for the estimate
  bool redraw = false;                  // automatic: p was raised, draw new probes
};

Sizing size_for_estimate(double estimate, std::size_t n, const Options& options, std::size_t cap, std::size_t& p) {
  if (!std::isfinite(estimate) || !(estimate > -0.5)) return {};
  const double n_d = static_cast<double>(n);
  if (options.subspace) {
    const std::size_t v = *options.subspace;
    if (static_cast<double>(v) < estimate && estimate < n_d)
      return {error::Error::invalid(kWhat, "the region holds about " + format::fixed(estimate, 1) +
                                               " eigenvalues, more than the subspace of " + std::to_string(v) +
                                               ": give a larger subspace or a smaller region"),
              false};
    return {};
  }
  const double count = std::ceil(std::max(estimate, 0.0));
  const double wanted = std::ceil(1.5 * std::max(estimate, 0.0)) + 4.0;
  if (estimate < n_d && p < cap && wanted > static_cast<double>(p)) {
    p = std::min(cap, numeric::saturating_cast<std::size_t>(2.0 * count + 8.0));
    return {std::nullopt, true};
  }
  return {};
}

// An orthonormal basis of the columns of s (two Gram-Schmidt sweeps each),
// dropping a column whose remainder falls below 1e-10 of its own norm or
// 1e-14 of the largest column's.
Block orthonormal_basis(Block s) {
  double largest = 0.0;
  for (const Vector& v : s) {
    const double m = norm(v);
    if (m > largest) largest = m;
  }
  const double rank_threshold = 1e-14 * largest;
  Block q;
  for (Vector& v : s) {
    const double own_threshold = 1e-10 * norm(v);
    for (int sweep = 0; sweep < 2; ++sweep)
      for (const Vector& b : q) subtract(v, dot(b, v), b);
    const double rho = norm(v);
    if (rho > own_threshold && rho * rho > 0.0 && rho > rank_threshold) {
      for (Complex& x : v) x /= rho;
      q.push_back(std::move(v));
    }
  }
  return q;
}

// Rayleigh-Ritz: the eigenpairs of Q^H A Q (against Q^H B Q with B).
Result<detail::Ritz> rayleigh_ritz(const Operators& operators, const Block& q) {
  const std::size_t r = q.size();
  const auto re = static_cast<Eigen::Index>(r);
  Block aq(r);
  for (std::size_t j = 0; j < r; ++j) aq[j] = operators.a.apply(q[j]);
  Dense a_hat(re, re);
  for (std::size_t j = 0; j < r; ++j)
    for (std::size_t i = 0; i < r; ++i) a_hat(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
        dot(q[i], aq[j]);
  if (!operators.b) return detail::standard(a_hat);
  Dense b_hat(re, re);
  for (std::size_t j = 0; j < r; ++j) {
    const Vector bq = operators.b->apply(q[j]);
    for (std::size_t i = 0; i < r; ++i) b_hat(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = dot(q[i], bq);
  }
  return detail::generalised(std::move(a_hat), std::move(b_hat));
}

// The finite Ritz values inside the region, with unit vectors and relative
// residuals |A x - lambda B x| / (|B x| zmax).
struct Candidates {
  std::vector<Pair> pairs;
  std::vector<double> residuals;
};

Candidates candidates(const detail::Ritz& ritz, const Block& q, const Operators& operators,
                      const std::function<bool(Complex)>& inside, std::size_t n, double zmax) {
  Candidates out;
  for (std::size_t i = 0; i < ritz.values.size(); ++i) {
    const Complex lambda = ritz.values[i];
    if (!numeric::finite(lambda)) continue;
    if (!inside(lambda)) continue;
    Vector x(n, Complex(0.0));
    for (std::size_t a = 0; a < q.size(); ++a) {
      const Complex u = ritz.vectors(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(i));
      for (std::size_t t = 0; t < n; ++t) x[t] += u * q[a][t];
    }
    const double x_norm = norm(x);
    for (Complex& v : x) v /= x_norm;
    const Vector ax = operators.a.apply(x);
    const Vector bx = operators.b_times(x);
    Vector res(n);
    for (std::size_t t = 0; t < n; ++t) res[t] = ax[t] - lambda * bx[t];
    out.residuals.push_back(norm(res) / (norm(bx) * zmax));
    out.pairs.push_back(Pair{lambda, std::move(x)});
  }
  return out;
}

std::unexpected<error::Error> too_many_inside(std::size_t p, std::size_t r, std::size_t c, double estimate) {
  return error::invalid(kWhat, "the subspace of " + std::to_string(p) + " vectors (rank " + std::to_string(r) +
                                   ") puts " + std::to_string(c) +
                                   " Ritz values inside the region, which may hold more: give a larger "
                                   "subspace or a smaller region (about " +
                                   format::fixed(estimate, 1) + " estimated)");
}

std::unexpected<error::Error> stalled(const std::vector<double>& residuals, std::size_t r, std::size_t p) {
  double worst = 0.0;
  for (double x : residuals)
    if (x > worst) worst = x;
  return error::invalid(
      kWhat, "the residuals stall at " + format::exponent1(worst) + ": the filtered subspace has rank " +
                 std::to_string(r) + " of " + std::to_string(p) +
                 ", swamped by eigenvalues near the region's boundary or of enormous condition (a PML's "
                 "continuum); move the boundary away from them, or take more quadrature points");
}

}  // namespace

Result<std::optional<Solution>> solve_until(const Pencil& pencil, const Quadrature& quadrature,
                                            const std::function<bool(Complex)>& inside, const Options& options,
                                            const std::function<bool()>& stop) {
  const std::size_t n = pencil.n;
  if (n == 0) return Solution{};
  if (!(options.tolerance > 0.0) || options.passes == 0)
    return error::invalid(kWhat, "the tolerance must be positive and the iterations at least 1");
  if (options.subspace && *options.subspace == 0)
    return error::invalid(kWhat, "the subspace must hold at least 1 vector");
  const std::size_t total_nodes = quadrature.nodes.size();
  if (total_nodes == 0 || quadrature.weights.size() != total_nodes)
    panic("contour: the quadrature needs nodes with one weight each");

  Operators operators{Rows::make(n, pencil.a), std::nullopt};
  if (pencil.b) operators.b = Rows::make(n, *pencil.b);

  // A real pencil on a symmetric quadrature: the mirrored half of the nodes
  // adds the conjugates of the first half.
  const bool half = quadrature.symmetric && real_values(pencil.a) && (!pencil.b || real_values(*pencil.b));
  const std::size_t nodes = half ? total_nodes / 2 : total_nodes;

  auto analysis = Shifts::make_analysis(pencil, quadrature.nodes[0]);
  if (!analysis) return std::unexpected(std::move(analysis.error()));
  Shifts shifts{&pencil, &operators, std::move(*analysis), false};
  shifts.keep = keep_factors(pencil, shifts, nodes);
  std::vector<std::optional<Factors>> slots(nodes);
  const Filter filter{pencil, quadrature, operators, shifts, nodes, half, std::max<std::size_t>(1, pool::threads()),
                      slots};

  const double zmax = largest_modulus(quadrature.nodes);
  const std::size_t cap = std::min<std::size_t>(n, 4096);
  const bool automatic = !options.subspace.has_value();
  std::size_t p = automatic ? std::min<std::size_t>(n, 8) : std::min(n, *options.subspace);
  std::size_t filter_passes = 0;
  bool estimate_taken = false;
  double estimate = 0.0;

  for (;;) {
    // Draw p probes.
    if (filter_passes == options.passes) return error::invalid(kWhat, non_convergence(options.passes, p));
    QUARNELITE_RETURN_IF_ERROR(check_memory(n, p, filter.group));
    Block y = rademacher(p, n);
    std::size_t since_draw = 0;

    for (;;) {
      auto s = filter_pass(filter, y, stop);
      if (!s) return std::unexpected(std::move(s.error()));
      if (!*s) return std::optional<Solution>{};
      ++filter_passes;

      // The first pass only sizes the subspace by the estimated count.
      if (!estimate_taken) {
        estimate_taken = true;
        estimate = trace_estimate(y, **s, p);
        const Sizing sizing = size_for_estimate(estimate, n, options, cap, p);
        if (sizing.refusal) return std::unexpected(*sizing.refusal);
        if (sizing.redraw) break;
      }

      Block q = orthonormal_basis(std::move(**s));
      const std::size_t r = q.size();
      if (r == 0) return Solution{{}, {}, estimate, 0, filter_passes};
      auto ritz = rayleigh_ritz(operators, q);
      if (!ritz) return std::unexpected(std::move(ritz.error()));
      Candidates found = candidates(*ritz, q, operators, inside, n, zmax);
      const std::size_t c = found.pairs.size();

      // As many candidates as the rank: the region may hold more than the
      // subspace sees.
      if (c >= r) {
        if (automatic && r == p && p < cap) {
          p = std::min(cap, 2 * p);
          break;
        }
        return too_many_inside(p, r, c, estimate);
      }
      const bool converged = std::ranges::all_of(found.residuals, [&](double x) { return x <= options.tolerance; });
      if (converged) return Solution{std::move(found.pairs), std::move(found.residuals), estimate, r, filter_passes};
      if (since_draw >= 5) {
        if (r < p) return stalled(found.residuals, r, p);
        if (automatic && p < cap) {
          p = std::min(cap, 2 * p);
          break;
        }
      }
      // Filter the basis again.
      y = std::move(q);
      ++since_draw;
      if (filter_passes == options.passes) return error::invalid(kWhat, non_convergence(options.passes, p));
    }
  }
}

}  // namespace quarnelite::eigen::contour
