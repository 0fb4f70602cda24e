/*
 * Builds a trapezoid rule for a closed-curve contour integral. It samples the caller's curve at
 * midpoint parameters and turns each derivative into a weight. When the curve is symmetric, it
 * mirrors the evaluated half by conjugation. It rejects any non-finite node or weight before
 * returning.
 */
#include "eigen/quadrature.hpp"
#include "numeric/complex.hpp"
#include "numeric/constants.hpp"

#include <cmath>
#include <string>

namespace quarnelite::eigen::contour {

Result<Quadrature> Quadrature::trapezoid(std::size_t points, bool symmetric, const Curve& curve) {
  if (points < 2 || (symmetric && points % 2 != 0))
    return error::invalid("contour eigensolver",
                          "the quadrature takes at least 2 points, an even number on a curve symmetric about the "
                          "real axis; got " +
                              std::to_string(points));
  // With symmetric and M = 8, only k = 0..3 call the curve; the mirror loop then appends the
  // conjugates of entries 3, 2, 1, 0, so entry 7 - k pairs with entry k.
  const std::size_t evaluated = symmetric ? points / 2 : points;
  const double m = static_cast<double>(points);
  Quadrature rule;
  rule.symmetric = symmetric;
  rule.nodes.reserve(points);
  rule.weights.reserve(points);
  for (std::size_t k = 0; k < evaluated; ++k) {
    // Midpoints never hit t = 0: M = 4 gives pi/4, 3pi/4, 5pi/4, 7pi/4, so t_k and t_(M-1-k) = 2
    // pi - t_k form the conjugate pairs.
    const double t = ((static_cast<double>(k) + 0.5) * numeric::two_pi) / m;
    const auto [z, dz] = curve(t);
    rule.nodes.push_back(z);
    // dz / (i M), written out so that it is exact: (Im dz / M) - i (Re dz / M).
    rule.weights.emplace_back(dz.imag() / m, -(dz.real() / m));
  }
  if (symmetric)
    for (std::size_t k = evaluated; k-- > 0;) {
      rule.nodes.push_back(std::conj(rule.nodes[k]));
      rule.weights.push_back(std::conj(rule.weights[k]));
    }
  // The check runs after mirroring, on all M entries.
  for (const auto& z : rule.nodes)
    if (!numeric::finite(z)) return error::invalid("contour eigensolver", "the curve must be finite");
  for (const auto& w : rule.weights)
    if (!numeric::finite(w)) return error::invalid("contour eigensolver", "the curve must be finite");
  return rule;
}

}  // namespace quarnelite::eigen::contour
