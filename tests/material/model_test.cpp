/*
 * Tests each kind of the Model variant at the formula level. Permittivity is checked against
 * independently written textbook forms. Index is taken from permittivity by the polar path, with
 * its sign rules for negative permittivity and gain. index_and_slope uses a central difference or
 * the splines' own slopes. Expected values are computed inline, so each check says which formula
 * the model must follow.
 */
#include "material/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "material/material.hpp"

namespace quarnelite::material {
namespace {

using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

TEST(Model, ConstantIndexSquared) {
  const Model m = Constant{2.0, 0.5};
  // (2 + 0.5i)^2 = 4 - 0.25 + 2i = 3.75 + 2i, exact in doubles.
  EXPECT_EQ(m.permittivity(1.55), complex(3.75, 2.0));
  const complex n = m.index(1.55);  // by the polar path
  // Only near, since the square root of the squared value need not round-trip exactly.
  EXPECT_NEAR(n.real(), 2.0, 1e-15);
  EXPECT_NEAR(n.imag(), 0.5, 1e-15);
  const auto [index, slope] = m.index_and_slope(1.55);
  EXPECT_EQ(index, n);
  // A constant index has zero slope in both parts.
  EXPECT_EQ(slope, complex(0.0, 0.0));
}

// Kinds whose permittivity is real must return an imaginary part of positive zero and a real part
// above 1 at 1.55 um.
TEST(Model, RealPermittivityKindsHaveZeroImaginaryPart) {
  const Model models[] = {
      Sellmeier{{{0.6961663, 0.0684043}}, 1.0},
      Cauchy{{1.5, 0.004}},
      Formula{1, {0, 1, 0.1}},
      LogForm{1.0, 2.0, 3.0, 4.0, 0.5, 0.3, 0.2},
      Oscillator{3.5, 20.0, 1.4},
  };
  for (const auto& m : models) {
    const complex eps = m.permittivity(1.55);
    EXPECT_EQ(eps.imag(), 0.0) << m.kind_name();
    // -0.0 passes the equality above, so signbit catches a negative zero there.
    EXPECT_FALSE(std::signbit(eps.imag())) << m.kind_name();
    EXPECT_GT(eps.real(), 1.0) << m.kind_name();
  }
}

TEST(Model, FormulasAsWritten) {
  const double l = 1.3, l2 = l * l, x = 1.0 / l2;
  // Cauchy by Horner in 1/lambda^2.
  const double N = 1.5 + x * (0.004 + x * 0.0001);
  // At 1.3 um, x = 1/1.69, and the model must square the Horner sum.
  EXPECT_DOUBLE_EQ(Model(Cauchy{{1.5, 0.004, 0.0001}}).permittivity(l).real(), N * N);
  // An empty coefficient list sums to zero, so the permittivity is zero.
  EXPECT_EQ(Model(Cauchy{}).permittivity(l), complex(0.0, 0.0));
  // By hand at 2 um: N = 1.5 + 0.04 / 4 + 0.16 / 16 = 1.52, N^2 = 2.3104.
  EXPECT_DOUBLE_EQ(Model(Cauchy{{1.5, 0.04, 0.16}}).permittivity(2.0).real(), 2.3104);
  // Sellmeier without terms is its constant.
  EXPECT_EQ(Model(Sellmeier{{}, 2.25}).permittivity(l), complex(2.25, 0.0));
  EXPECT_EQ(Model(Lorentz{{}, 3.0}).permittivity(l), complex(3.0, 0.0));
  // Drude and Lorentz against the textbook forms, with positive loss.
  const double w = 2 * pi / l, wp = 2 * pi * 2.0, g = 2 * pi * 0.01;
  const complex drude = 1.0 - wp * wp / (w * w + complex(0, 1) * w * g);
  const complex eps_d = Model(Drude{1.0, 2.0, 0.01}).permittivity(l);
  EXPECT_NEAR(std::abs(eps_d - drude), 0.0, 1e-14 * std::abs(drude));
  // A positive imaginary part means loss in this sign convention.
  EXPECT_GT(eps_d.imag(), 0.0);
  const double w0 = 2 * pi * 1.2;
  const complex lorentz = 2.0 + 0.5 * w0 * w0 / (w0 * w0 - w * w - complex(0, 1) * w * g);
  const complex eps_l = Model(Lorentz{{{0.5, 1.2, 0.01}}, 2.0}).permittivity(l);
  EXPECT_NEAR(std::abs(eps_l - lorentz), 0.0, 1e-14 * std::abs(lorentz));
  EXPECT_GT(eps_l.imag(), 0.0);
  // The oscillator's arrangement equals its textbook form.
  const double e0 = 3.5, ed = 20.0, eg = 1.4, E = 1.239842 / l;
  const double textbook = 1 + ed / e0 + ed * E * E / std::pow(e0, 3) +
                          ed * std::pow(E, 4) / (2 * std::pow(e0, 3) * (e0 * e0 - eg * eg)) *
                              std::log((2 * e0 * e0 - eg * eg - E * E) / (eg * eg - E * E));
  EXPECT_NEAR(Model(Oscillator{e0, ed, eg}).permittivity(l).real(), textbook, 1e-14 * textbook);
  // The log form.
  const double E2 = E * E;
  // The first four parameters enter squared as 1, 4, 9 and 16; at 1.3 um E^2 is about 0.91, so
  // every log argument is positive.
  const double log_form = 1 + 0.5 / pi * std::log((4 - E2) / (1 - E2)) + 0.3 / pi * std::log((9 - E2) / (4 - E2)) +
                          0.2 / (16 - E2);
  EXPECT_DOUBLE_EQ(Model(LogForm{1, 2, 3, 4, 0.5, 0.3, 0.2}).permittivity(l).real(), log_form);
}

TEST(Model, NegativeRealPermittivityAndGain) {
  // A lossless metal below its plasma frequency: n = i kappa.
  const complex metal = Model(Drude{1.0, 2.0, 0.0}).index(1.55);
  EXPECT_EQ(metal.real(), 0.0);
  EXPECT_GT(metal.imag(), 0.0);
  // eps = -4 - 0i gives (-0, 2).
  const complex minus4 = Model(Constant{0.0, 2.0}).index(1.0);  // eps = (-4, 0)
  EXPECT_EQ(minus4, complex(0.0, 2.0));
  // Gain (Im eps < 0): kappa >= 0 and a negative real index.
  const complex gain = Model(Constant{1.5, -0.1}).index(1.0);
  EXPECT_NEAR(gain.real(), -1.5, 1e-15);
  EXPECT_NEAR(gain.imag(), 0.1, 1e-15);
}

TEST(Model, AnalyticSlopeIsTheCentralDifferenceAtATenThousandth) {
  const Model m = Sellmeier{{{0.6961663, 0.0684043}, {0.4079426, 0.1162414}, {0.8974794, 9.896161}}, 1.0};
  // The step is 1e-4 times the wavelength, pinned so that the exact comparison below uses the same
  // h as the model.
  const double h = 1.55 * 1e-4;
  EXPECT_EQ(h, 0.000155);
  const auto [index, slope] = m.index_and_slope(1.55);
  EXPECT_EQ(index, m.index(1.55));
  // Exact equality requires the model to form the slope by this same expression and order of
  // operations.
  EXPECT_EQ(slope.real(), (m.index(1.55 + h).real() - m.index(1.55 - h).real()) / (h + h));
  EXPECT_EQ(slope.imag(), 0.0);
  // The analytic derivative dn/dl = (1/2n) sum -2 b l c^2 / (l^2 - c^2)^2; the
  // central difference is accurate to O(h^2) ~ 1e-8 relative.
  double deps = 0.0;
  for (const auto& t : m.get_if<Sellmeier>()->terms) {
    const double d = 1.55 * 1.55 - t.c * t.c;
    deps += -2.0 * t.b * 1.55 * t.c * t.c / (d * d);
  }
  const double analytic = deps / (2.0 * index.real());
  // Agrees with the analytic slope within 1e-7 relative, above the O(h^2) error of the central
  // difference.
  EXPECT_NEAR(slope.real(), analytic, 1e-7 * std::abs(analytic));
}

TEST(Model, TablesUseTheirSplines) {
  auto table = Table::make({1.0, 2.0, 3.0}, {1.5, 1.4, 1.35}, std::vector<double>{0.1, 0.05, 0.0});
  ASSERT_TRUE(table.has_value());
  const Model m = *table;
  // 2.0 is a knot, so the n and k splines return 1.4 and 0.05 exactly.
  EXPECT_EQ(m.index(2.0), complex(1.4, 0.05));
  EXPECT_EQ(m.permittivity(2.0), complex(1.4 * 1.4 - 0.05 * 0.05, 2 * 1.4 * 0.05));
  const auto [index, slope] = m.index_and_slope(1.5);
  EXPECT_EQ(index.real(), table->n().eval(1.5).first);
  // The slope is the n spline's slope plus i times the k spline's slope.
  EXPECT_EQ(slope, complex(table->n().eval(1.5).second, table->k()->eval(1.5).second));
  // Without k, kappa and its slope are zero.
  const Model plain = *Table::make({1.0, 2.0}, {1.5, 1.4}, std::nullopt);
  EXPECT_EQ(plain.index_and_slope(1.5).first.imag(), 0.0);
  EXPECT_EQ(plain.index_and_slope(1.5).second.imag(), 0.0);
}

TEST(Model, WithExtinctionTakesTheInnerRealIndexAndTheCurve) {
  const Model inner = Sellmeier{{{1.0, 0.1}}, 1.0};
  // A natural spline through two points is the straight line, so k is 0.02 at 1.5 um.
  const Curve k = Spline::natural({1.0, 2.0}, {0.01, 0.03});
  const Model m = WithExtinction(inner, k);
  const Model copy = m;  // deep copy
  EXPECT_EQ(copy, m);
  // Different inner addresses show the copy owns its own inner model.
  EXPECT_NE(&copy.get_if<WithExtinction>()->inner(), &m.get_if<WithExtinction>()->inner());
  const double n = inner.index(1.5).real();
  EXPECT_EQ(m.index(1.5), complex(n, 0.02));
  EXPECT_EQ(m.permittivity(1.5), complex(n * n - 0.02 * 0.02, 2 * n * 0.02));
  const auto [index, slope] = m.index_and_slope(1.5);
  EXPECT_EQ(index, complex(n, 0.02));
  // The real slope comes from the inner model and the imaginary slope from the curve.
  EXPECT_EQ(slope, complex(inner.index_and_slope(1.5).second.real(), k.eval(1.5).second));
  EXPECT_STREQ(m.kind_name(), "WithExtinction");
}

}  // namespace
}  // namespace quarnelite::material
