/*
 * Builds elliptical search regions in the effective-index plane and runs the contour eigen-solver
 * over them. The region supplies the boundary curve and its derivative for the trapezoid rule,
 * plus a membership test for the eigenvalues the solver finds. search then reorders the solver's
 * pairs by effective index before returning them.
 */
#include "mode/region.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>
#include <string>

#include "eigen/contour.hpp"
#include "eigen/quadrature.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_sqrt.hpp"
#include "units/units.hpp"

namespace quarnelite::mode::region {

Result<Region> Region::ellipse(std::complex<double> centre, double semi_re, double semi_im) {
  if (!units::positive_finite(semi_re) || !numeric::finite(centre) || !units::positive_finite(semi_im))
    return error::invalid("region", "the centre must be finite and the semi-axes positive and finite, got " +
                                        format::complex(centre) + ", " + format::shortest(semi_re) + " and " +
                                        format::shortest(semi_im));
  // x and y are the origin's coordinates relative to the ellipse, scaled by the semi-axes. The
  // origin lies outside exactly when x^2 + y^2 > 1.
  const double x = centre.real() / semi_re;
  const double y = centre.imag() / semi_im;
  // centre.real() >= semi_re keeps the leftmost point c - a at Re n_eff >= 0, so touching 0 is
  // allowed. The second test refuses any ellipse that holds n_eff = 0.
  if (!(centre.real() >= semi_re && x * x + y * y > 1.0))
    return error::invalid("region",
                          "must lie in Re n_eff ≥ 0 and not hold n_eff = 0, where β² = k₀² n_eff² folds n and −n "
                          "together; got centre " +
                              format::complex(centre) + " with semi-axes " + format::shortest(semi_re) + " and " +
                              format::shortest(semi_im));
  return Region(centre, semi_re, semi_im);
}

Result<Region> Region::above(double threshold, double highest) {
  if (!(threshold > 0.0 && threshold < highest && std::isfinite(highest)))
    return error::invalid("region", "no guided mode lies above " + format::shortest(threshold) +
                                        ": the threshold must be positive and below the highest index, " +
                                        format::shortest(highest));
  // Example: threshold 1.4 and highest 1.5 give top 1.51, h 0.055, centre 1.455 and semi-axes
  // 0.055 and 0.0275. The ellipse then spans exactly 1.4 to 1.51 on the real axis.
  const double top = highest + 0.1 * (highest - threshold);
  // Reached when highest is finite but the 10 % widening overflows to infinity.
  if (!(threshold < top && std::isfinite(top)))
    return error::invalid("region", "the indices must satisfy 0 < low < high, got " + format::shortest(threshold) +
                                        " and " + format::shortest(top));
  const double h = (top - threshold) * 0.5;
  return ellipse(std::complex<double>(threshold + h, 0.0), h, 0.5 * h);
}

std::pair<std::complex<double>, std::complex<double>> Region::quadrature(double k0, double t) const {
  const double cos_t = std::cos(t);
  const double sin_t = std::sin(t);
  const std::complex<double> n(centre_.real() + semi_re_ * cos_t, centre_.imag() + semi_im_ * sin_t);
  const std::complex<double> dn(-semi_re_ * sin_t, semi_im_ * cos_t);
  // z = k0^2 n^2. By the chain rule, dz/dt = 2 k0^2 n dn/dt, with dn/dt taken from the ellipse
  // parametrisation.
  const double k2 = k0 * k0;
  return {k2 * (n * n), 2.0 * k2 * (n * dn)};
}

bool Region::inside(double k0, std::complex<double> lambda) const {
  // The principal root maps lambda to Re n >= 0, the only half-plane a valid region can occupy, so
  // n and -n are not confused.
  const std::complex<double> n = numeric::principal_sqrt(lambda) / k0;
  const double x = (n.real() - centre_.real()) / semi_re_;
  const double y = (n.imag() - centre_.imag()) / semi_im_;
  // The strict inequality counts eigenvalues exactly on the boundary as outside.
  return x * x + y * y < 1.0;
}

Result<std::optional<Found>> search(std::size_t n, std::span<const eigen::Triplet> triplets,
                                    std::span<const std::array<double, 3>> points, const Region& region, double k0,
                                    const SearchOptions& options, const std::function<bool()>& stop) {
  // A symmetric rule is asked for only when the curve mirrors itself about the real axis and the
  // points pair up evenly with their mirror images.
  const bool symmetric = region.centre().imag() == 0.0 && options.points % 2 == 0;
  QUARNELITE_ASSIGN_OR_RETURN(const auto rule,
                              eigen::contour::Quadrature::trapezoid(
                                  options.points, symmetric, [&](double t) { return region.quadrature(k0, t); }));
  eigen::contour::Pencil pencil;
  pencil.a = triplets;
  pencil.n = n;
  // Empty points leave the pencil's ordering field at its default.
  if (!points.empty()) pencil.points = points;
  const eigen::contour::Options solver{options.subspace, options.tolerance, options.passes};
  QUARNELITE_ASSIGN_OR_RETURN(
      auto solved, eigen::contour::solve_until(
                       pencil, rule, [&](std::complex<double> lambda) { return region.inside(k0, lambda); }, solver,
                       stop));
  // A stop request comes back as an empty optional, not as an error.
  if (!solved) return std::nullopt;
  eigen::contour::Solution& s = *solved;

  std::vector<std::size_t> order(s.pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::complex<double>> roots;
  // Each root is computed once per pair, so the comparator takes no square roots.
  for (const auto& pair : s.pairs) roots.push_back(numeric::principal_sqrt(pair.value));
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    // strong_order gives doubles a total order, so NaN roots still sort consistently. Comparing b
    // against a makes the order descending, by real part first and then imaginary part.
    const auto re = std::strong_order(roots[b].real(), roots[a].real());
    if (re != 0) return re < 0;
    return std::strong_order(roots[b].imag(), roots[a].imag()) < 0;
  });
  // Pairs and residuals are appended together in permutation order, so residuals[i] stays with
  // pairs[i]. The pairs are moved out of the solver's solution.
  Found found{{}, {}, s.estimate, s.rank, s.passes};
  for (const std::size_t i : order) {
    found.pairs.push_back(std::move(s.pairs[i]));
    found.residuals.push_back(s.residuals[i]);
  }
  return found;
}

}  // namespace quarnelite::mode::region
