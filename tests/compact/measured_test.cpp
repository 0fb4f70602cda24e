/*
 * Tests Measured, the component built from a sampled spectrum and a source label. It is checked
 * for refusing spectra with fewer than two wavelengths or repeated ones, and for linear
 * interpolation in frequency between samples. Points a hair outside the band snap to the edge
 * sample, and points further out are refused. It is also checked for what it reports as a
 * Component (kind, ports, provenance, validity band) and for working as a netlist instance, and a
 * spectrum built field by field must be refused when its shapes disagree.
 */
#include "compact/measured.hpp"

#include <gtest/gtest.h>

#include "circuit/netlist.hpp"
#include "circuit/solve.hpp"

namespace quarnelite::compact::model {
namespace {

using C = std::complex<double>;

// Builds a 2-port spectrum with ports "in" and "out", matrix `a` at the first wavelength and `b`
// at the second; swapping the arguments swaps which matrix sits at 1.5 µm.
circuit::Spectrum two_samples(double first, double second) {
  std::vector<units::Wavelength> w = {*units::Wavelength::um(first), *units::Wavelength::um(second)};
  auto a = *circuit::SMatrix::from_rows({{C(1, 0), C(0, 1)}, {C(0, 2), C(3, 0)}});
  auto b = *circuit::SMatrix::from_rows({{C(-1, 0), C(0, -1)}, {C(0, 4), C(5, 1)}});
  return *circuit::Spectrum::make({"in", "out"}, w, {a, b});
}

TEST(Measured, RefusesTooFewOrRepeatedSamples) {
  const auto one = circuit::Spectrum::make({"a"}, {*units::Wavelength::um(1.5)}, {circuit::SMatrix::zeros(1)});
  EXPECT_EQ(Measured::make(*one, "x").error().message(),
            "invalid measured spectrum: needs at least two wavelengths, all different");
  EXPECT_EQ(Measured::make(two_samples(1.5, 1.5), "x").error().message(),
            "invalid measured spectrum: needs at least two wavelengths, all different");
}

TEST(Measured, InterpolatesLinearlyInFrequencyInsideItsBand) {
  // Both sample orders are run, so the results must not depend on the spectrum's wavelengths being
  // sorted.
  for (auto [first, second] : {std::pair{1.5, 1.6}, std::pair{1.6, 1.5}}) {
    const auto m = Measured::make(two_samples(first, second), "bench.s2p");
    ASSERT_TRUE(m);
    const auto at = [&](double x) { return m->s_matrix({}, *units::Wavelength::um(x)); };
    // `s15` is the matrix that lies at 1.5 µm in this order: `a` when 1.5 comes first, otherwise
    // `b`, which is index 1 of the reversed spectrum; `s16` mirrors this.
    const auto s15 = first == 1.5 ? two_samples(1.5, 1.6).matrices[0] : two_samples(1.6, 1.5).matrices[1];
    const auto s16 = first == 1.6 ? two_samples(1.6, 1.5).matrices[0] : two_samples(1.5, 1.6).matrices[1];
    EXPECT_EQ(*at(1.5), s15);
    EXPECT_EQ(*at(1.6), s16);
    // A point 1e-12 µm outside either end still returns the edge matrix exactly, while 2e-12 µm
    // outside is refused, and the message names the band and the asked wavelength.
    EXPECT_EQ(*at(1.499999999999), s15);
    EXPECT_EQ(*at(1.600000000001), s16);
    EXPECT_EQ(at(1.499999999998).error().message(),
              "invalid measured spectrum: covers 1.5 to 1.6 um, not 1.499999999998 um");
    EXPECT_FALSE(at(1.600000000002));
    EXPECT_EQ(at(1.49).error().message(), "invalid measured spectrum: covers 1.5 to 1.6 um, not 1.49 um");
    // Linear in frequency: t = (1/1.55 - 1/1.6) / (1/1.5 - 1/1.6).
    const double t = (1 / 1.55 - 1 / 1.6) / (1 / 1.5 - 1 / 1.6);
    // Worked: 1/1.55 ≈ 0.645161, 1/1.6 = 0.625, 1/1.5 ≈ 0.666667, so t ≈ 0.020161 / 0.041667 ≈
    // 0.48387. This t weights the 1.5 µm sample and 1 − t weights the 1.6 µm sample.
    EXPECT_NEAR(t, 0.4838709677419355, 1e-15);
    const auto mid = *at(1.55);
    for (std::size_t k = 0; k < 4; ++k) {
      // Each of the four entries is checked to 1e-15 against the frequency-linear blend, not one
      // that is linear in wavelength.
      const C expected = t * s15.values()[k] + (1 - t) * s16.values()[k];
      EXPECT_NEAR(std::abs(mid.values()[k] - expected), 0.0, 1e-15);
    }
  }
}

TEST(Measured, ComponentFacts) {
  std::vector<units::Wavelength> w = {*units::Wavelength::um(1.5), *units::Wavelength::um(1.6),
                                      *units::Wavelength::um(1.55)};
  const auto z = circuit::SMatrix::from_rows({{C(0), C(0.2)}, {C(0.9), C(0)}});
  // The wavelengths are unsorted and the ports are named "b" then "a"; the validity is still
  // reported as the band's minimum and maximum, (1.5, 1.6).
  const auto m = Measured::make(*circuit::Spectrum::make({"b", "a"}, w, {*z, *z, *z}), "chip.s2p");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind(), "measured");
  EXPECT_EQ(m->ports()[0].name, "b");
  EXPECT_FALSE(m->ports()[1].mode);
  EXPECT_TRUE(m->reciprocal());
  EXPECT_TRUE(m->parameters().empty());
  // With no parameters, `derivatives` succeeds but holds no value.
  EXPECT_FALSE(m->derivatives({}, w[0])->has_value());
  const auto p = m->provenance();
  EXPECT_EQ(p.fidelity, circuit::Fidelity::Measured);
  // The source text names the label, the sample count (3 here) and the interpolation rule.
  EXPECT_EQ(p.source, "chip.s2p (3 wavelengths, linear in frequency between them)");
  EXPECT_EQ(p.validity, (std::pair{1.5, 1.6}));
  EXPECT_FALSE(p.error);
  // It works as a netlist instance.
  circuit::netlist::Netlist n;
  // The netlist gets its own copy of `m`. Exposing "x" on port a first and "y" on port b puts a at
  // index 0, so the compiled entry (0, 1) is `z`'s (1, 0), that is 0.9.
  ASSERT_TRUE(n.add("chip", std::make_shared<Measured>(*m)));
  ASSERT_TRUE(n.expose("x", "chip.a"));
  ASSERT_TRUE(n.expose("y", "chip.b"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  // All three samples are `z`, so any wavelength inside the band, here 1.55 µm, yields `z`.
  const auto s = c->s_matrix({}, w[2]);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)(0, 1), C(0.9));
}

}  // namespace
}  // namespace quarnelite::compact::model

namespace quarnelite::compact::model {
namespace {

// The Spectrum is filled in field by field, skipping Spectrum::make, so Measured::make has to
// catch the mismatch itself.
TEST(Measured, RefusesASpectrumThatBreaksItsInvariants) {
  circuit::Spectrum broken;
  broken.ports = {"a", "b"};
  broken.wavelengths = {*units::Wavelength::um(1.5), *units::Wavelength::um(1.6)};
  broken.matrices = {circuit::SMatrix::zeros(2), circuit::SMatrix::zeros(1)};
  // A matrix size that disagrees with the port count is reported before the matrix count is
  // compared with the wavelength count.
  EXPECT_EQ(Measured::make(broken, "x").error().message(), "invalid spectrum: has 2 ports, but an S-matrix of 1");
  // Once the sizes agree, two wavelengths with one matrix trips the count check.
  broken.matrices.pop_back();
  EXPECT_EQ(Measured::make(broken, "x").error().message(),
            "invalid spectrum: needs one S-matrix per wavelength: 2 wavelengths, 1 matrices");
}

}  // namespace
}  // namespace quarnelite::compact::model
