/*
 * Checks the trapezoid contour rule from Quadrature::trapezoid. It samples a curve t -> (z, dz/dt)
 * at M midpoints of [0, 2π) and returns nodes and weights whose weighted sums approximate (1/2πi)
 * times a contour integral. On a curve symmetric about the real axis it evaluates only half the
 * points and fills in the rest by conjugation. A bad point count is refused before the curve is
 * ever called. The mode region's ellipse is then run through the same rule, and its winding sums
 * are compared with the region's own inside test.
 */
#include "eigen/quadrature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mode/region.hpp"

namespace quarnelite::eigen::contour {
namespace {

using Complex = std::complex<double>;

// Unit circle at angle t: z = e^{it} and dz/dt = i z, so every node has modulus 1.
std::pair<Complex, Complex> unit_circle(double t) {
  const Complex z = std::polar(1.0, t);
  return {z, Complex(0.0, 1.0) * z};
}

TEST(Quadrature, UnitCircleResidues) {
  for (std::size_t m : {2u, 3u, 8u, 16u, 33u}) {
    SCOPED_TRACE(m);
    auto rule = Quadrature::trapezoid(m, false, unit_circle);
    ASSERT_TRUE(rule.has_value());
    ASSERT_EQ(rule->nodes.size(), m);
    Complex residue = 0.0, total = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
      // w_k = z_k / M on the unit circle
      EXPECT_LE(std::abs(rule->weights[k] - rule->nodes[k] / static_cast<double>(m)), 1e-16);
      // With w_k = z_k / M, each term w_k / z_k is 1/M, so M terms sum to 1, the residue of 1/z at
      // 0.
      residue += rule->weights[k] / rule->nodes[k];
      total += rule->weights[k];
    }
    EXPECT_LE(std::abs(residue - 1.0), 1e-15);  // (1/2 pi i) of dz/z
    // Σ w_k = (Σ z_k) / M, and M equally spaced points on the circle cancel, so a constant
    // integrates to 0.
    EXPECT_LE(std::abs(total), 1e-15);
  }
}

TEST(Quadrature, ParametersAreMidpoints) {
  std::vector<double> seen;
  auto rule = Quadrature::trapezoid(3, false, [&](double t) {
    seen.push_back(t);
    return unit_circle(t);
  });
  ASSERT_TRUE(rule.has_value());
  ASSERT_EQ(seen.size(), 3u);
  // Midpoints t_k = (2k + 1) π / M: for M = 3 these are π/3, π and 5π/3, so no node sits at t = 0.
  EXPECT_DOUBLE_EQ(seen[0], std::numbers::pi / 3);
  EXPECT_DOUBLE_EQ(seen[1], std::numbers::pi);
  EXPECT_DOUBLE_EQ(seen[2], 5 * std::numbers::pi / 3);
}

TEST(Quadrature, SymmetricRuleEvaluatesHalfAndMirrorsExactly) {
  std::vector<double> seen;
  auto rule = Quadrature::trapezoid(2, true, [&](double t) {
    seen.push_back(t);
    return unit_circle(t);
  });
  ASSERT_TRUE(rule.has_value());
  // With M = 2 symmetric, only t = π/2 is evaluated, and the node at 3π/2 is filled in as its
  // conjugate.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_DOUBLE_EQ(seen[0], std::numbers::pi / 2);
  EXPECT_EQ(rule->nodes[1], std::conj(rule->nodes[0]));
  EXPECT_EQ(rule->weights[1], std::conj(rule->weights[0]));

  seen.clear();
  rule = Quadrature::trapezoid(16, true, [&](double t) {
    seen.push_back(t);
    return unit_circle(t);
  });
  ASSERT_TRUE(rule.has_value());
  EXPECT_TRUE(rule->symmetric);
  EXPECT_EQ(seen.size(), 8u);
  for (std::size_t k = 0; k < 16; ++k) {
    // For the midpoints t_{15-k} = 2π − t_k, so on a curve symmetric about the real axis node 15 −
    // k is the exact conjugate of node k.
    EXPECT_EQ(rule->nodes[15 - k], std::conj(rule->nodes[k]));
    EXPECT_EQ(rule->weights[15 - k], std::conj(rule->weights[k]));
    EXPECT_NE(rule->nodes[k].imag(), 0.0);  // nothing at t = 0 or pi
  }
  // The mirrored half agrees with evaluating every point.
  auto full = Quadrature::trapezoid(16, false, unit_circle);
  // Evaluating directly at 2π − t and conjugating differ only by rounding, hence a 1e-15 bound
  // rather than equality.
  for (std::size_t k = 0; k < 16; ++k) EXPECT_LE(std::abs(full->nodes[k] - rule->nodes[k]), 1e-15);
}

TEST(Quadrature, Refusals) {
  int calls = 0;
  const auto counting = [&](double t) {
    ++calls;
    return unit_circle(t);
  };
  const std::string count = "invalid contour eigensolver: the quadrature takes at least 2 points, an even number "
                            "on a curve symmetric about the real axis; got ";
  struct Case {
    std::size_t points;
    bool symmetric;
  };
  // Fewer than 2 points is refused, and so is an odd count on a symmetric curve; with 3 symmetric
  // points the middle midpoint would be t = π, on the real axis.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}, Case{3, true}}) {
    auto rule = Quadrature::trapezoid(c.points, c.symmetric, counting);
    ASSERT_FALSE(rule.has_value());
    EXPECT_EQ(rule.error().message(), count + std::to_string(c.points));
  }
  // The count is checked before the curve is sampled, so the counter stays at 0.
  EXPECT_EQ(calls, 0);
  const std::string finite = "invalid contour eigensolver: the curve must be finite";
  // With M = 4 the midpoints are π/4, 3π/4, 5π/4 and 7π/4; only the last two exceed 3.0 and get an
  // infinite derivative.
  auto bad_derivative = Quadrature::trapezoid(4, false, [](double t) {
    auto [z, dz] = unit_circle(t);
    if (t > 3.0) dz = Complex(0.0, INFINITY);
    return std::pair{z, dz};
  });
  EXPECT_EQ(bad_derivative.error().message(), finite);
  // A NaN node is refused on the symmetric path too, where only half the points are sampled.
  auto bad_node = Quadrature::trapezoid(4, true, [](double) { return std::pair{Complex(NAN, 0.0), Complex(1.0)}; });
  EXPECT_EQ(bad_node.error().message(), finite);
}

// The mode search's ellipse of effective indices, mapped to beta^2: the rule
// integrates (1/2 pi i) of dz / (z - lambda) to 1 for an eigenvalue lambda
// inside and to 0 outside, and agrees with the inside test.
TEST(Region, CurveAndInsideTestAgree) {
  auto region = mode::region::Region::ellipse(Complex(2.6, 0.0), 1.1, 0.55);
  ASSERT_TRUE(region.has_value());
  // The region maps each effective index n to β² = k0² n², and lambda below uses the same map with
  // k0 = 2π / 1.55.
  const double k0 = 2 * std::numbers::pi / 1.55;
  auto rule = Quadrature::trapezoid(256, true, [&](double t) { return region->quadrature(k0, t); });
  ASSERT_TRUE(rule.has_value());
  // The ellipse has real semi-axis 1.1 and imaginary semi-axis 0.55 around 2.6. So 2.6, 3.0+0.2i
  // and 1.6 are inside; for 3.0+0.2i, (0.4/1.1)² + (0.2/0.55)² ≈ 0.26 < 1. The points 3.8,
  // 2.6−0.6i and 1.4+0.1i are outside.
  for (const Complex n : {Complex(2.6, 0.0), Complex(3.0, 0.2), Complex(1.6, 0.0), Complex(3.8, 0.0),
                          Complex(2.6, -0.6), Complex(1.4, 0.1)}) {
    const Complex lambda = k0 * k0 * n * n;
    Complex winding = 0.0;
    for (std::size_t k = 0; k < rule->nodes.size(); ++k) winding += rule->weights[k] / (rule->nodes[k] - lambda);
    const bool inside = region->inside(k0, lambda);
    EXPECT_NEAR(winding.real(), inside ? 1.0 : 0.0, 1e-4) << n;  // slower near the curve
    EXPECT_NEAR(winding.imag(), 0.0, 1e-4) << n;
  }
  // Strictly inside: a point on the ellipse is outside.
  EXPECT_FALSE(region->inside(1.0, Complex(3.7 * 3.7, 0.0)));
  // With k0 = 1, β² equals n², and 3.7 = 2.6 + 1.1 is the right end of the real semi-axis, so
  // 3.69² falls just inside.
  EXPECT_TRUE(region->inside(1.0, Complex(3.69 * 3.69, 0.0)));
  // The curve's derivative matches a central difference.
  const double t = 0.7, h = 1e-6;
  // A central difference with h = 1e-6 has truncation error of order h² and rounding of order
  // eps/h, about 1e-10, well inside the 1e-6 relative bound.
  const Complex fd = (region->quadrature(k0, t + h).first - region->quadrature(k0, t - h).first) / (2 * h);
  EXPECT_LE(std::abs(fd - region->quadrature(k0, t).second), 1e-6 * std::abs(fd));
}

TEST(Region, EllipseRefusals) {
  using mode::region::Region;
  // Centre 1 with real semi-axis 1 reaches Re n_eff = 0 and is refused; centre 0.5 below crosses
  // into negative real parts.
  EXPECT_EQ(Region::ellipse(Complex(1.0, 0.0), 1.0, 1.0).error().message(),
            "invalid region: must lie in Re n_eff ≥ 0 and not hold n_eff = 0, where β² = k₀² n_eff² folds n and −n "
            "together; got centre 1+0i with semi-axes 1 and 1");
  EXPECT_FALSE(Region::ellipse(Complex(0.5, 0.0), 1.0, 1.0).has_value());
  // A zero semi-axis, a NaN centre and an infinite semi-axis fail the finiteness and positivity
  // check, whose message differs from the half-plane one.
  EXPECT_EQ(Region::ellipse(Complex(2.0, 0.0), 0.0, 1.0).error().message(),
            "invalid region: the centre must be finite and the semi-axes positive and finite, got 2+0i, 0 and 1");
  EXPECT_FALSE(Region::ellipse(Complex(NAN, 0.0), 1.0, 1.0).has_value());
  EXPECT_FALSE(Region::ellipse(Complex(2.0, 0.0), 1.0, INFINITY).has_value());
}

}  // namespace
}  // namespace quarnelite::eigen::contour
