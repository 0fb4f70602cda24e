/*
 * Computes parameter gradients of components and of compiled circuits by the adjoint method. A
 * component's derivatives come from its own list when it offers one, otherwise from a fourth-order
 * finite-difference stencil kept inside the parameter's range. For a circuit, jacobian solves the
 * forward system once and builds the incoming waves W from it. It then solves A^T Λ = R with a
 * unit R at each external port and contracts Λ^T dS W over each instance's ports. The instance's
 * port offset (offsets_) and parameter offset (parameter_offsets_) place the result in the right
 * gradient slot.
 */
#include "circuit/adjoint.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "circuit/sparse_lu.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::circuit::adjoint {
namespace {

using Complex = std::complex<double>;

struct Stencil {
  double offset;
  double weight;
};
// Weights (1, -8, 8, -1) at -2h..2h over 12h give the fourth-order central difference.
constexpr Stencil kCentral[] = {{-2, 1}, {-1, -8}, {1, 8}, {2, -1}};
// The forward fourth-order difference: weights at 0..4h over 12h, which sum to zero.
constexpr Stencil kOneSided[] = {{0, -25}, {1, 48}, {2, -36}, {3, 16}, {4, -3}};

}  // namespace

Result<SMatrix> finite_difference(const Component& component, std::span<const double> values, std::size_t k,
                                  units::Wavelength wavelength) {
  const auto parameters = component.parameters();
  if (k >= parameters.size() || k >= values.size()) panic("parameter index out of range");
  const std::size_t n = component.ports().size();
  const double x = values[k];
  const double min = parameters[k].min, max = parameters[k].max;
  if (!(max - min > 0)) return SMatrix::zeros(n);
  // The step is relative for |x| above 1 and absolute below; for example, x = 100 gives h0 ≈
  // 6.06e-4.
  double h0 = std::max(std::fabs(x), 1.0) * 6.0554544523933395e-6;
  // Capping at an eighth of the range keeps the one-sided stencil's reach of 4h within half the
  // range.
  const double cap = (max - min) / 8;
  if (!std::isnan(cap)) h0 = std::min(h0, cap);
  // The step as floating point actually represents it next to x, so x + h is exactly
  // representable.
  const double h = (x + h0) - x;
  // A step that rounds away next to x (a range narrower than x's last bits,
  // or a non-finite x) would divide by zero.
  if (!(h > 0) || !std::isfinite(h))
    return error::invalid("circuit gradient",
                          fmt::format("{}'s {} at {} leaves no room for a finite-difference step", component.kind(),
                                      parameters[k].name, format::shortest(x)));
  // Central needs a reach of 2h on both sides. For example, with range [0, 1] and x = 0 the lower
  // side fails, so the one-sided stencil is used.
  const bool central = min <= x - 2 * h && x + 2 * h <= max;
  // w = 1 steps upward when the lower side lacks room, including when neither side has room;
  // otherwise w = -1 mirrors the stencil downward.
  const double w = central ? 1.0 : (min > x - 2 * h ? 1.0 : -1.0);
  const std::span<const Stencil> stencil = central ? std::span<const Stencil>(kCentral) : std::span<const Stencil>(kOneSided);
  SMatrix sum = SMatrix::zeros(n);
  std::vector<double> shifted(values.begin(), values.end());
  for (const Stencil& point : stencil) {
    const double offset = central ? point.offset : point.offset * w;
    // Clamping keeps every evaluated value inside [min, max].
    shifted[k] = std::clamp(x + offset * h, min, max);
    auto s = component.s_matrix(shifted, wavelength);
    if (!s) return std::unexpected(std::move(s.error()));
    if (s->n() != n) panic("a finite-difference S-matrix of the wrong size");
    auto acc = sum.values();
    const auto add = s->values();
    // Accumulates the stencil's weighted sum of S-matrices entry by entry.
    for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += point.weight * add[i];
  }
  // The factor w flips the sign for a downward one-sided stencil, because its offsets were
  // negated.
  const double divisor = central ? 12 * h : 12 * h * w;
  for (Complex& v : sum.values()) v /= divisor;
  return sum;
}

Result<std::vector<SMatrix>> derivatives(const Component& component, std::span<const double> values,
                                         std::string_view name, units::Wavelength wavelength) {
  const std::size_t n = component.ports().size();
  auto own = component.derivatives(values, wavelength);
  if (!own) return std::unexpected(std::move(own.error()));
  // *own holds the optional: present means the component supplies its own derivatives.
  if (*own) {
    const auto& list = **own;
    // The list must have one matrix per value and each must be n × n; otherwise it is refused, not
    // truncated.
    bool fits = list.size() == values.size();
    for (const SMatrix& m : list) fits = fits && m.n() == n;
    if (!fits)
      return error::invalid("circuit gradient",
                            fmt::format("instance {} gives {} derivatives for {} parameters, each must be {} × {}",
                                        format::excerpt(name),
                                        list.size(), values.size(), n, n));
    return std::move(**own);
  }
  std::vector<SMatrix> out;
  out.reserve(values.size());
  // Finite differences run per parameter, so each one costs four or five S-matrix evaluations.
  for (std::size_t k = 0; k < values.size(); ++k) {
    auto d = finite_difference(component, values, k, wavelength);
    if (!d) return std::unexpected(std::move(d.error()));
    out.push_back(std::move(*d));
  }
  return out;
}

std::vector<Complex> transposed(const solve::Solution& solved, std::span<const Complex> r, std::size_t columns) {
  const auto& factor = *solved.factor;
  // No columns gives n = 0, which avoids dividing by zero.
  const auto n = static_cast<Eigen::Index>(columns ? r.size() / columns : 0);
  const auto e = static_cast<Eigen::Index>(columns);
  const solve::DenseMatrix rhs = Eigen::Map<const solve::DenseMatrix>(r.data(), n, e);
  solve::DenseMatrix lambda = factor.solve_transposed(rhs);
  // One refinement step: R - A^T Λ from the triplets of A.
  solve::DenseMatrix residual = rhs;
  for (Eigen::Index i = 0; i < e; ++i) {
    auto rc = residual.col(i);
    const auto lc = lambda.col(i);
    // Each triplet contributes A(row, column)·Λ(row) to (A^T Λ)(column), so the subtraction forms
    // R - A^T Λ without forming the transpose.
    for (const solve::Triplet& t : solved.triplets) rc(t.column) -= t.value * lc(t.row);
  }
  // Adding the solve of the residual is the single refinement step.
  lambda += factor.solve_transposed(residual);
  return std::vector<Complex>(lambda.data(), lambda.data() + lambda.size());
}

}  // namespace quarnelite::circuit::adjoint

namespace quarnelite::circuit::solve {

// For each external excitation e, a port's incoming wave is the outgoing wave x of its partner,
// and unconnected ports stay zero. A unit wave is added at the excited external port.
std::vector<std::complex<double>> Circuit::incoming(std::span<const std::complex<double>> x) const {
  const std::size_t n = owner_.size(), e_count = external_.size();
  std::vector<std::complex<double>> w(n * e_count);
  for (std::size_t e = 0; e < e_count; ++e) {
    for (std::size_t i = 0; i < n; ++i)
      if (partner_[i]) w[e * n + i] = x[e * n + *partner_[i]];
    w[e * n + external_[e]] += 1.0;
  }
  return w;
}

Result<std::pair<SMatrix, std::vector<SMatrix>>> Circuit::jacobian(std::span<const double> values,
                                                                   units::Wavelength wavelength) const {
  const std::size_t p_count = parameters_.size();
  const std::size_t e_count = external_.size();
  // With no external ports the S-matrix is empty, and each parameter gets an empty gradient
  // without any solve.
  if (e_count == 0) return std::pair{SMatrix{}, std::vector<SMatrix>(p_count)};
  auto sol = solved(values, wavelength);
  if (!sol) return std::unexpected(std::move(sol.error()));
  const std::size_t n = owner_.size();
  const auto w = incoming(sol->x);
  std::vector<std::complex<double>> r(n * e_count);
  // Column e of R is the unit vector at external port e, so Λ's columns pick out the outputs of
  // the external S-matrix.
  for (std::size_t e = 0; e < e_count; ++e) r[e * n + external_[e]] = 1.0;
  const auto lambda = adjoint::transposed(*sol, r, e_count);
  std::vector<SMatrix> gradient(p_count, SMatrix::zeros(e_count));
  const auto instances = netlist_.instances();
  std::vector<std::complex<double>> tmp;
  for (std::size_t j = 0; j < instances.size(); ++j) {
    const auto& inst = instances[j];
    const std::size_t m = inst.component->parameters().size();
    // Instances without parameters add nothing and need no derivatives.
    if (m == 0) continue;
    const std::size_t po = parameter_offsets_[j];
    if (po + m > values.size()) panic("circuit values shorter than its parameters");
    auto d = adjoint::derivatives(*inst.component, values.subspan(po, m), inst.name, wavelength);
    if (!d) return std::unexpected(std::move(d.error()));
    const std::size_t o = offsets_[j];
    const std::size_t ports = inst.component->ports().size();
    // Derivatives beyond the circuit's parameter count are ignored.
    for (std::size_t t = 0; t < d->size() && po + t < p_count; ++t) {
      const SMatrix& ds = (*d)[t];
      // tmp(a, c) = sum_b dS(a, b) W(o + b, c), then Λ^T tmp.
      tmp.assign(ports * e_count, {});
      for (std::size_t c = 0; c < e_count; ++c)
        for (std::size_t a = 0; a < ports; ++a) {
          std::complex<double> sum{};
          for (std::size_t b = 0; b < ports; ++b) sum += ds(a, b) * w[c * n + o + b];
          tmp[c * ports + a] = sum;
        }
      // Plain assignment suffices because each parameter index belongs to exactly one instance's
      // block.
      SMatrix& g = gradient[po + t];
      for (std::size_t dd = 0; dd < e_count; ++dd)
        for (std::size_t c = 0; c < e_count; ++c) {
          std::complex<double> sum{};
          for (std::size_t a = 0; a < ports; ++a) sum += lambda[dd * n + o + a] * tmp[c * ports + a];
          // g(dd, c) = Σ_a Λ(o + a, dd)·tmp(a, c): the change of external S-entry (dd, c) caused
          // by this parameter.
          g(dd, c) = sum;
        }
    }
  }
  return std::pair{std::move(sol->s), std::move(gradient)};
}

// Always offers derivatives: it runs the full adjoint jacobian and discards the S-matrix it also
// computed.
Result<std::optional<std::vector<SMatrix>>> Circuit::derivatives(std::span<const double> values,
                                                                 units::Wavelength wavelength) const {
  auto j = jacobian(values, wavelength);
  if (!j) return std::unexpected(std::move(j.error()));
  return std::optional<std::vector<SMatrix>>(std::move(j->second));
}

}  // namespace quarnelite::circuit::solve
