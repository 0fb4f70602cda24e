#include "mode/slab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace quarnelite::mode::slab {
namespace {

constexpr double pi = std::numbers::pi;

units::Wavelength um(double value) { return units::Wavelength::um(value).value(); }

TEST(Slab, RefusesBadSlabsInCheckOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double below, core, above, thickness;
    const char* message;
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0, 0.2, "invalid slab: the core (1) must have the highest index, not 1 and 1"},
      {1.44, 3.48, 1.0, 0.0, "invalid slab: the thickness must be positive, got 0 um"},
      {1.44, 3.48, 1.0, -0.0, "invalid slab: the thickness must be positive, got -0 um"},
      {1.44, 3.48, 1.0, inf, "invalid slab: the thickness must be positive, got inf um"},
      {1.44, 3.48, 1.0, nan, "invalid slab: the thickness must be positive, got NaN um"},
      {0.5, 3.48, 1.0, 0.2, "invalid slab: indices must be finite and at least 1, got 0.5, 3.48, 1"},
      {1.44, 0.5, 4.0, -1.0, "invalid slab: indices must be finite and at least 1, got 1.44, 0.5, 4"},
      {1.44, nan, 1.0, 0.2, "invalid slab: indices must be finite and at least 1, got 1.44, NaN, 1"},
      {1.44, inf, 1.0, 0.2, "invalid slab: indices must be finite and at least 1, got 1.44, inf, 1"},
      {3.48, 3.48, 1.0, 0.2, "invalid slab: the core (3.48) must have the highest index, not 3.48 and 1"},
      {1.0, 2.0, 2.5, 0.0, "invalid slab: the core (2) must have the highest index, not 1 and 2.5"},
  };
  for (const auto& c : cases) {
    const auto slab = Slab::make(c.below, c.core, c.above, c.thickness);
    ASSERT_FALSE(slab) << c.message;
    EXPECT_EQ(slab.error().message(), c.message);
    EXPECT_EQ(slab.error().get_if<error::InvalidValue>()->what, "slab");
  }
  EXPECT_TRUE(Slab::make(1.0, 1.5, 1.0, 4.9e-324));
}

TEST(Slab, PolarizationDebugTexts) {
  EXPECT_EQ(debug(Polarization::Te), "Te");
  EXPECT_EQ(debug(Polarization::Tm), "Tm");
  EXPECT_EQ(static_cast<int>(Polarization::Tm), 1);
}

// Residual of the dispersion relation written as
//   tan(κd) = κ(ρ_b γ_b + ρ_a γ_a) / (κ² − ρ_b γ_b ρ_a γ_a),
// a form independent of the atan2 branches the solver uses, compared through
// sin and cos so that poles of tan do no harm.
double residual(const SlabMode& m, double rho_b, double rho_a) {
  const double a = rho_b * m.gamma_below, b = rho_a * m.gamma_above, k = m.kappa;
  const double phase = k * m.thickness.value;
  return std::sin(phase) * (k * k - a * b) - std::cos(phase) * k * (a + b);
}

TEST(Slab, ModesSolveTheDispersionRelation) {
  struct Case {
    double below, core, above, thickness, wavelength;
  };
  const Case cases[] = {
      {1.444, 3.476, 1.444, 0.22, 1.55}, {1.444, 3.476, 1.0, 0.22, 1.55}, {1.0, 1.5, 1.0, 5.0, 0.633},
      {1.45, 1.46, 1.0, 20.0, 1.31},     {1.444, 2.0, 1.2, 1.7, 1.0},
  };
  for (const auto& c : cases) {
    const auto slab = Slab::make(c.below, c.core, c.above, c.thickness).value();
    for (const auto pol : {Polarization::Te, Polarization::Tm}) {
      const auto modes = slab.modes(pol, um(c.wavelength));
      ASSERT_FALSE(modes.empty());
      const double k0 = 2 * pi / c.wavelength;
      const bool tm = pol == Polarization::Tm;
      const double rho_b = tm ? std::pow(c.core / c.below, 2) : 1.0, rho_a = tm ? std::pow(c.core / c.above, 2) : 1.0;
      double previous = c.core;
      for (std::size_t m = 0; m < modes.size(); ++m) {
        const auto& mode = modes[m];
        EXPECT_EQ(mode.order, m);
        EXPECT_EQ(mode.polarization, pol);
        EXPECT_LT(mode.n_eff, previous);
        EXPECT_GT(mode.n_eff, std::max(c.below, c.above));
        previous = mode.n_eff;
        EXPECT_NEAR(mode.kappa, k0 * std::sqrt(c.core * c.core - mode.n_eff * mode.n_eff), 1e-12 * k0 * c.core);
        // Scale: each term is of size k0²·n²; the root is exact to an ulp of n.
        const double scale = std::pow(k0 * c.core, 2) * (1 + rho_b) * (1 + rho_a) * k0 * c.thickness;
        EXPECT_LT(std::abs(residual(mode, rho_b, rho_a)), 1e-11 * scale) << m;
      }
    }
  }
}

// A symmetric slab guides TE_m when V = k0·d·NA > m·π: the count is ⌈V/π⌉.
TEST(Slab, SymmetricSlabCountFollowsTheVNumber) {
  const double n1 = 1.5, n2 = 1.45, lambda = 1.0;
  const double na = std::sqrt(n1 * n1 - n2 * n2);
  for (double v_over_pi : {0.01, 0.999, 1.001, 2.5, 3.0 - 1e-9, 3.0 + 1e-9, 7.2}) {
    const double d = v_over_pi * pi / (2 * pi / lambda * na);
    const auto slab = Slab::make(n2, n1, n2, d).value();
    const auto te = slab.modes(Polarization::Te, um(lambda));
    const auto tm = slab.modes(Polarization::Tm, um(lambda));
    EXPECT_EQ(te.size(), static_cast<std::size_t>(std::ceil(v_over_pi))) << v_over_pi;
    EXPECT_EQ(tm.size(), te.size()) << v_over_pi;
  }
}

// An asymmetric slab has a TE cut-off at V = atan(√((n_b² − n_a²)/(n_c² − n_b²))),
// and TM modes cut off later (ρ > 1), so never more TM than TE modes.
TEST(Slab, AsymmetricSlabCutsOff) {
  const double nb = 1.444, nc = 3.476, na = 1.0, lambda = 1.55, k0 = 2 * pi / lambda;
  const double cutoff_d = std::atan(std::sqrt((nb * nb - na * na) / (nc * nc - nb * nb))) / (k0 * std::sqrt(nc * nc - nb * nb));
  EXPECT_TRUE(Slab::make(nb, nc, na, cutoff_d * 0.999).value().modes(Polarization::Te, um(lambda)).empty());
  EXPECT_EQ(Slab::make(nb, nc, na, cutoff_d * 1.001).value().modes(Polarization::Te, um(lambda)).size(), 1u);
  for (double d = 0.01; d < 3.0; d += 0.037) {
    const auto slab = Slab::make(nb, nc, na, d).value();
    EXPECT_LE(slab.modes(Polarization::Tm, um(lambda)).size(), slab.modes(Polarization::Te, um(lambda)).size()) << d;
    for (const auto p : {Polarization::Te, Polarization::Tm})
      EXPECT_EQ(slab.guided_count(p, um(lambda)), static_cast<double>(slab.modes(p, um(lambda)).size())) << d;
  }
}

TEST(Slab, DegenerateWindowGivesTheMidpoint) {
  const double core = 1.5, top = std::nextafter(core, 0.0);
  const auto slab = Slab::make(top, core, top, 1e8).value();
  const auto modes = slab.modes(Polarization::Te, um(1.0));
  ASSERT_GT(modes.size(), 1u);
  for (const auto& m : modes) EXPECT_EQ(m.n_eff, (core + top) * 0.5);
}

// The fundamental alone is the first of the list, bit for bit, or none when
// the list is empty; a thick core (about 4e5 modes here) costs no more.
TEST(Slab, FundamentalIsTheFirstModeAlone) {
  const double top = std::nextafter(1.5, 0.0);
  const std::tuple<double, double, double, double> slabs[] = {
      {1.444, 3.476, 1.0, 0.22}, {1.444, 3.476, 1.444, 0.22}, {1.0, 1.5, 1.45, 0.05},  // the last: cut off
      {top, 1.5, top, 1e8},      {1.444, 3.476, 1.444, 1e5}};
  for (const auto& [below, core, above, d] : slabs)
    for (const Polarization p : {Polarization::Te, Polarization::Tm}) {
      const auto slab = Slab::make(below, core, above, d).value();
      const auto first = slab.fundamental(p, um(1.55));
      const double count = slab.guided_count(p, um(1.55));
      if (count > 1e5) {  // listing every mode is what the fundamental spares
        ASSERT_TRUE(first) << d;
        EXPECT_EQ(first->order, 0u);
        EXPECT_GT(first->n_eff, std::max(below, above));
        continue;
      }
      const auto modes = slab.modes(p, um(1.55));
      ASSERT_EQ(first.has_value(), !modes.empty()) << d;
      if (!first) continue;
      const auto& m = modes.front();
      EXPECT_EQ(std::tie(first->order, first->n_eff, first->kappa, first->gamma_below, first->gamma_above),
                std::tie(m.order, m.n_eff, m.kappa, m.gamma_below, m.gamma_above))
          << d;
    }
}

TEST(Slab, ModesCopyTheSlab) {
  const auto slab = Slab::make(1.444, 3.476, 1.0, 0.22).value();
  const auto m = slab.modes(Polarization::Tm, um(1.55)).at(0);
  EXPECT_EQ(m.n_below, 1.444);
  EXPECT_EQ(m.n_core, 3.476);
  EXPECT_EQ(m.n_above, 1.0);
  EXPECT_EQ(m.thickness.value, 0.22);
  EXPECT_GT(m.gamma_below, 0.0);
  EXPECT_GT(m.gamma_above, m.gamma_below);
}

// The field is continuous at both interfaces, with dE/dx for TE and
// (1/n²)·dH/dx for TM (one-sided differences, step h): the slab's boundary
// conditions, independent of how the field is written.
TEST(Slab, FieldMeetsTheInterfaceConditions) {
  const double nb = 1.444, nc = 3.476, na = 1.0, d = 0.5, h = 1e-7;
  const auto slab = Slab::make(nb, nc, na, d).value();
  for (const auto pol : {Polarization::Te, Polarization::Tm}) {
    for (const SlabMode& m : slab.modes(pol, um(1.55))) {
      const bool tm = pol == Polarization::Tm;
      for (const auto& [x, n_left, n_right] : {std::tuple{0.0, nb, nc}, std::tuple{d, nc, na}}) {
        const double left = m.field_at(x - h), right = m.field_at(x + h);
        EXPECT_NEAR(left, right, 1e-5) << m.order;  // the slope times 2h at most
        const double slope_left = (m.field_at(x - h) - m.field_at(x - 2 * h)) / h;
        const double slope_right = (m.field_at(x + 2 * h) - m.field_at(x + h)) / h;
        const double w_left = tm ? 1 / (n_left * n_left) : 1.0, w_right = tm ? 1 / (n_right * n_right) : 1.0;
        EXPECT_NEAR(w_left * slope_left, w_right * slope_right, 1e-3 * std::abs(w_left * slope_left) + 1e-6) << m.order;
      }
    }
  }
  EXPECT_TRUE(std::isnan(slab.modes(Polarization::Te, um(1.55)).at(0).field_at(std::nan(""))));
}

}  // namespace
}  // namespace quarnelite::mode::slab
