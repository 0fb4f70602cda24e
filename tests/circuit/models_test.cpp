/*
 * Checks the closed-form component models: over a grid of parameter values and wavelengths each
 * S-matrix must be symmetric, have no singular value above 1, and be unitary for the models
 * flagged lossless, while in-place evaluation, the nonzero pattern and wavelength independence
 * must agree with plain evaluation. models pairs each component with its lossless flag, grid
 * sweeps one parameter at a time across its range, and dense turns an SMatrix into an Eigen matrix
 * for the SVD and products. Per-model tests then compare against analytic formulas, edge values
 * and exact error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "circuit/components/coupler.hpp"
#include "circuit/components/ring.hpp"
#include "circuit/components/splitter.hpp"
#include "circuit/components/waveguide.hpp"
#include "circuit/netlist.hpp"
#include "circuit/solve.hpp"
#include "numeric/eigen.hpp"

namespace quarnelite::circuit::components {
namespace {

using C = std::complex<double>;
using waveguide::Dispersion;
units::Wavelength um(double x) { return *units::Wavelength::um(x); }
constexpr double pi = std::numbers::pi;

// Lossless by default; a polarization gives the ports a mode carrying the indices, as the
// Waveguide test checks.
Dispersion guide(double loss = 0.0, std::optional<mode::Polarization> pol = std::nullopt) {
  return Dispersion{um(1.55), 2.4, 4.2, 100.0, loss, pol};
}

// Pairs a model with whether S†S must be the identity at every grid point; models with a loss
// parameter are marked false even when built without loss, since the grid drives that parameter
// above 0.
struct Model {
  std::string name;
  std::shared_ptr<const Component> component;
  bool lossless;  // at the grid's lossless values
};

std::vector<Model> models() {
  auto dc = coupler::DirectionalCoupler::make({Dispersion{um(1.55), 2.45, 4.0, 0.0, 0.0, std::nullopt},
                                               Dispersion{um(1.55), 2.40, 4.1, 0.0, 0.0, std::nullopt}});
  return {
      {"waveguide", std::make_shared<waveguide::Waveguide>(guide()), false},
      {"bend", std::make_shared<waveguide::Bend>(*waveguide::Bend::make(5.0, guide(3.0))), false},
      {"phase shifter", std::make_shared<waveguide::PhaseShifter>(), true},
      {"coupler", std::make_shared<coupler::Coupler>(), true},
      {"lossy coupler", std::make_shared<coupler::Coupler>(*coupler::Coupler().with_excess_loss(0.5)), false},
      {"directional coupler", std::make_shared<coupler::DirectionalCoupler>(*dc), true},
      {"Y-branch", std::make_shared<splitter::YBranch>(), false},
      {"all-pass ring", std::make_shared<ring::AllPassRing>(*ring::AllPassRing::make(guide())), true},
      {"lossy all-pass ring",
       std::make_shared<ring::AllPassRing>(*ring::AllPassRing::make(guide(5.0))->with_round_trip_loss(0.2)), false},
      {"add-drop ring", std::make_shared<ring::AddDropRing>(*ring::AddDropRing::make(guide())), true},
  };
}

// A few values of every parameter across its range (ends included where the
// closed form is regular).
std::vector<std::vector<double>> grid(const Component& c) {
  // Starts with the defaults, then sweeps one parameter at a time through five fractions of its
  // range with the others at their defaults, giving 1 + 5 rows per parameter. Spans are capped at
  // 500: a length in [0, 100000] takes 0, 65, 250, 385 and 500; a coupling in [0, 1] takes 0,
  // 0.13, 0.5, 0.77 and 1.
  std::vector<std::vector<double>> out = {c.defaults()};
  for (std::size_t k = 0; k < c.parameters().size(); ++k) {
    const Parameter& p = c.parameters()[k];
    for (double f : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      auto v = c.defaults();
      v[k] = p.min + f * (std::min(p.max, p.min + 500.0) - p.min);
      out.push_back(v);
    }
  }
  return out;
}

Eigen::MatrixXcd dense(const SMatrix& s) {
  // Copies entry by entry into an Eigen matrix for the SVD and the adjoint product.
  Eigen::MatrixXcd m(long(s.n()), long(s.n()));
  for (std::size_t i = 0; i < s.n(); ++i)
    for (std::size_t j = 0; j < s.n(); ++j) m(long(i), long(j)) = s(i, j);
  return m;
}

TEST(ClosedFormModels, UnitaryOrPassiveAndReciprocalOverTheirRanges) {
  for (const Model& model : models()) {
    for (const auto& values : grid(*model.component)) {
      for (double w : {1.5, 1.55, 1.6}) {
        const auto s = model.component->s_matrix(values, um(w));
        ASSERT_TRUE(s) << model.name << ": " << s.error().message();
        const auto m = dense(*s);
        // Reciprocity: S must equal its transpose to 1e-15.
        EXPECT_LT((m - m.transpose()).cwiseAbs().maxCoeff(), 1e-15) << model.name;
        // JacobiSVD orders singular values from largest down, so (0) is the largest gain; at most
        // 1 means no input leaves with more power than it brought.
        const double largest = Eigen::JacobiSVD<Eigen::MatrixXcd>(m).singularValues()(0);
        EXPECT_LE(largest, 1.0 + 1e-12) << model.name;
        if (model.lossless) {
          const auto product = m.adjoint() * m;
          EXPECT_LT((product - Eigen::MatrixXcd::Identity(m.rows(), m.cols())).cwiseAbs().maxCoeff(), 1e-12)
              << model.name << " at " << w;
        }
      }
    }
    EXPECT_TRUE(model.component->reciprocal());
    EXPECT_EQ(model.component->provenance().fidelity, Fidelity::Analytic);
  }
}

// What a circuit relies on when it evaluates a model many times: the
// in-place evaluation gives the same bits and errors, every non-zero entry
// lies where `nonzeros` says, and a wavelength-independent model is.
TEST(ClosedFormModels, InPlaceEvaluationPatternAndWavelengthIndependence) {
  for (const Model& model : models()) {
    const Component& c = *model.component;
    const std::size_t n = c.ports().size();
    // nonzeros is a flat n·n mask in the order of values(); entries it marks may still be zero,
    // but every nonzero entry must be marked.
    const std::vector<bool> pattern = c.nonzeros();
    ASSERT_EQ(pattern.size(), n * n) << model.name;
    for (const auto& values : grid(c)) {
      for (double w : {1.3, 1.55, 1.6}) {
        const auto s = c.s_matrix(values, um(w));
        ASSERT_TRUE(s) << model.name;
        // Pre-filled with 7 + 7i so an entry that s_matrix_into leaves unwritten would differ from
        // the s_matrix result.
        std::vector<SMatrix::Value> out(n * n, SMatrix::Value(7.0, 7.0));
        const auto size = c.s_matrix_into(values, um(w), out);
        // On success s_matrix_into returns the port count.
        ASSERT_TRUE(size && *size == n) << model.name;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), s->values().begin())) << model.name;
        for (std::size_t k = 0; k < n * n; ++k)
          if (s->values()[k] != SMatrix::Value{}) {
            EXPECT_TRUE(pattern[k]) << model.name << " entry " << k;
          }
        // A model claiming wavelength independence must give the same matrix at every wavelength,
        // checked here against 1.55 µm.
        if (c.wavelength_independent()) {
          EXPECT_EQ(*s, *c.s_matrix(values, um(1.55))) << model.name;
        }
      }
    }
    std::vector<double> bad = c.defaults();
    // Each model here has at least one parameter; a NaN first value must be refused by both
    // evaluation routes with the same message.
    bad[0] = std::nan("");
    std::vector<SMatrix::Value> out(n * n);
    const auto refused = c.s_matrix_into(bad, um(1.55), out);
    ASSERT_FALSE(refused) << model.name;
    EXPECT_EQ(refused.error().message(), c.s_matrix(bad, um(1.55)).error().message());
  }
}

TEST(ClosedFormModels, EntriesBeyondTheInlineOnesKeepTheirOrder) {
  // The first two entries are given directly, then one per k with value k + 1, so the entry at
  // position i holds i + 1 and 3·inline_capacity entries overflow the inline storage.
  Entries list{{0, 1, Dual(1.0)}, {1, 0, Dual(2.0)}};
  for (std::size_t k = 2; k < 3 * Entries::inline_capacity; ++k) list.push_back({k, k, Dual(double(k + 1))});
  ASSERT_EQ(list.size(), 3 * Entries::inline_capacity);
  std::size_t k = 0;
  for (const Entry& e : list) EXPECT_EQ(e.value.value, C(double(++k), 0.0));
  // A copy past the inline capacity must keep the last entry, whose row equals its index.
  const Entries copy = list;
  EXPECT_EQ(std::span<const Entry>(copy).back().row, 3 * Entries::inline_capacity - 1);
}

TEST(Waveguide, PhaseLossAndEdgeValues) {
  const waveguide::Waveguide wg(guide());
  // Length 0 must give exact unit transmission whatever the loss, here 7.
  const std::vector<double> zero = {0.0, 7.0};
  EXPECT_EQ((*wg.s_matrix(zero, um(1.3)))(1, 0), C(1.0));
  const std::vector<double> l = {25.0, 0.0};
  const C t = (*wg.s_matrix(l, um(1.55)))(1, 0);
  // At the reference wavelength the phase is 2π·n_eff·L/λ, wrapped by remainder into [-π, π] to
  // compare with arg.
  EXPECT_NEAR(std::arg(t), std::remainder(2 * pi * 2.4 * 25.0 / 1.55, 2 * pi), 1e-12);
  // 10 dB/cm over 10000 µm, that is 1 cm, leaves amplitude 10^(-10/20) = 10^(-0.5).
  const std::vector<double> lossy = {10000.0, 10.0};
  EXPECT_NEAR(std::abs((*wg.s_matrix(lossy, um(1.55)))(0, 1)), std::pow(10.0, -0.5), 1e-12);
  EXPECT_EQ((*wg.s_matrix(l, um(1.55)))(0, 0), C(0.0));
  // Flat index: n_g = n_eff and D = 0.
  const waveguide::Waveguide flat(Dispersion{um(1.55), 2.4, 2.4, 0.0, 0.0, std::nullopt});
  EXPECT_EQ(flat.dispersion().index(1.3), 2.4);
  EXPECT_EQ(waveguide::Waveguide(guide(2.0)).defaults(), (std::vector<double>{10.0, 2.0}));
  // A NaN loss default becomes 0 while the length default stays 10.
  EXPECT_EQ(waveguide::Waveguide(guide(NAN)).defaults(), (std::vector<double>{10.0, 0.0}));
  const std::vector<double> three = {1, 2, 3};
  EXPECT_EQ(wg.s_matrix(three, um(1.55)).error().message(),
            "invalid component: a waveguide takes 2 parameter values, got 3");
  const std::vector<double> nan = {NAN, 0.0};
  EXPECT_EQ(wg.s_matrix(nan, um(1.55)).error().message(),
            "invalid component: a waveguide's length must be from 0 to 100000 µm, got NaN");
  EXPECT_EQ(wg.kind(), "waveguide");
  // Without a polarization the ports carry no mode.
  EXPECT_FALSE(wg.ports()[0].mode);
  const waveguide::Waveguide te(guide(0.0, mode::Polarization::Te));
  ASSERT_TRUE(te.ports()[1].mode);
  EXPECT_EQ(te.ports()[1].mode->effective_index, 2.4);
  EXPECT_EQ(te.ports()[1].mode->group_index, 4.2);
  // rfind from position 0 can only match at 0, so this checks that the provenance starts with this
  // text.
  EXPECT_EQ(wg.provenance().source.rfind("a uniform waveguide, e^(iγL): n_eff 2.4, n_g 4.2, D 100 ps/(nm km) at "
                                          "1.55 um, 0 dB/cm (n_eff second order in λ: ",
                                          0),
            0u);
  // A loss default above 1000 dB/cm is refused when the model joins a netlist.
  netlist::Netlist n;
  EXPECT_FALSE(n.add("w", std::make_shared<waveguide::Waveguide>(guide(2000.0))));
}

TEST(Bend, ArcOfAStraightGuideAndRadius) {
  // A 90° arc of radius 5 is 2.5π µm long, so it must match a straight guide of that length with
  // the same 3 dB/cm loss.
  const auto bend = waveguide::Bend::make(5.0, guide(3.0));
  ASSERT_TRUE(bend);
  const waveguide::Waveguide straight(guide(3.0));
  const std::vector<double> quarter = {90.0}, length = {2.5 * pi, 3.0};
  const C b = (*bend->s_matrix(quarter, um(1.52)))(1, 0);
  const C s = (*straight.s_matrix(length, um(1.52)))(1, 0);
  EXPECT_LT(std::abs(b - s), 1e-13);
  const std::vector<double> none = {0.0};
  EXPECT_EQ((*bend->s_matrix(none, um(1.52)))(0, 1), C(1.0));
  // Zero, negative, infinite and NaN radii are refused, while the smallest positive double is
  // accepted.
  for (double r : {0.0, -1.0, double(INFINITY), double(NAN)}) EXPECT_FALSE(waveguide::Bend::make(r, guide())) << r;
  EXPECT_EQ(waveguide::Bend::make(-1.0, guide()).error().message(), "invalid bend: the radius must be positive, got -1 um");
  EXPECT_TRUE(waveguide::Bend::make(4.9e-324, guide()));
}

TEST(PhaseShifter, RangeMessageUsesItsUnit) {
  const waveguide::PhaseShifter ps;
  const std::vector<double> ends[] = {{-2 * pi}, {2 * pi}};
  // Both ends, -2π and 2π, lie inside the range.
  for (const auto& v : ends) EXPECT_TRUE(ps.s_matrix(v, um(1.55)));
  const std::vector<double> out = {-6.3};
  EXPECT_EQ(ps.s_matrix(out, um(1.55)).error().message(),
            "invalid component: a phase shifter's phase must be from -6.283185307179586 to 6.283185307179586 rad, got "
            "-6.3");
  coupler::Coupler c;
  const std::vector<double> k = {1.5};
  // The coupling has an empty unit, so its message keeps the space before the comma.
  EXPECT_EQ(c.s_matrix(k, um(1.55)).error().message(), "invalid component: a coupler's coupling must be from 0 to 1 , got 1.5");
}

TEST(Couplers, EndsSplitAndCrossOver) {
  const auto c = *coupler::Coupler().with_excess_loss(3.0);
  // With 3 dB excess loss every path is scaled by a = 10^(-3/20) ≈ 0.708: coupling 0 sends all of
  // it from o1 to o4, entry (3, 0), and coupling 1 sends i·a to o3.
  const double a = std::pow(10.0, -3.0 / 20.0);
  const std::vector<double> zero = {0.0}, one = {1.0};
  const auto s0 = *c.s_matrix(zero, um(1.55));
  EXPECT_NEAR(std::abs(s0(3, 0) - a), 0, 1e-15);
  EXPECT_EQ(s0(2, 0), C(0.0));
  const auto s1 = *c.s_matrix(one, um(1.55));
  EXPECT_EQ(s1(3, 0), C(0.0));
  EXPECT_NEAR(std::abs(s1(2, 0) - C(0, a)), 0, 1e-15);
  // -0.0 counts as at least 0 dB; infinity is refused.
  EXPECT_TRUE(coupler::Coupler().with_excess_loss(-0.0));
  EXPECT_EQ(coupler::Coupler().with_excess_loss(INFINITY).error().message(),
            "invalid coupler: the excess loss must be at least 0 dB, got inf");

  const Dispersion even{um(1.55), 2.45, 4.0, 0.0, 1.0, std::nullopt}, odd{um(1.55), 2.40, 4.1, 0.0, 1.0, std::nullopt};
  const auto dc = coupler::DirectionalCoupler::make({even, odd});
  ASSERT_TRUE(dc);
  // n_even - n_odd = 0.05, so the cross-over length is λ/(2Δn) = 1.55/0.1 = 15.5 µm; half of it
  // splits the power equally.
  const double lc = 1.55 / (2 * 0.05);
  EXPECT_NEAR(dc->crossover_length(), lc, 1e-12);
  const std::vector<double> full = {lc}, half = {lc / 2};
  const auto cross = *dc->s_matrix(full, um(1.55));
  EXPECT_LT(std::abs(cross(3, 0)), 1e-12);
  const auto split = *dc->s_matrix(half, um(1.55));
  EXPECT_NEAR(std::abs(split(3, 0)), std::abs(split(2, 0)), 1e-12);
  // The default length is half the cross-over length and the maximum 10000.
  EXPECT_EQ(dc->defaults(), std::vector<double>{dc->crossover_length() / 2});
  EXPECT_EQ(dc->parameters()[0].max, 10000.0);
  EXPECT_EQ(dc->provenance().source.substr(dc->provenance().source.find(": n_eff")),
            ": n_eff 2.450000 and 2.400000 at 1.55 um, cross-over length 15.500 um");
  // Swapped indices are refused, and so are equal ones.
  EXPECT_EQ(coupler::DirectionalCoupler::make({odd, even}).error().message(),
            "invalid directional coupler: the even supermode's index must be above the odd one's, got 2.4 and 2.45");
  EXPECT_FALSE(coupler::DirectionalCoupler::make({even, even}));

  const splitter::YBranch y;
  const std::vector<double> ten = {10.0}, none = {0.0};
  // At 0 dB the Y-branch sends exactly 1/√2 to each arm, with 10 dB excess loss 10^(-0.5)/√2, and
  // the two outputs do not couple.
  EXPECT_EQ((*y.s_matrix(none, um(1.55)))(1, 0), C(0.7071067811865476));
  EXPECT_NEAR(std::abs((*y.s_matrix(ten, um(1.55)))(2, 0)), std::pow(10.0, -0.5) / std::sqrt(2.0), 1e-15);
  EXPECT_EQ((*y.s_matrix(none, um(1.55)))(2, 1), C(0.0));
}

TEST(Rings, AgainstTheirClosedForms) {
  // Rings with 2 dB/cm guide loss and 0.3 dB per round trip: a = 10^(-0.3/20)·e^(-αL), r = sqrt(1
  // - k) and phi = βL. The sweep takes 14 wavelengths from 1.50 µm, each with weak, medium and
  // strong coupling.
  const Dispersion g = guide(2.0);
  const auto ring = *ring::AllPassRing::make(g)->with_round_trip_loss(0.3);
  const auto add_drop = *ring::AddDropRing::make(g)->with_round_trip_loss(0.3);
  for (double w = 1.50; w < 1.60; w += 0.00731) {
    for (double k : {0.05, 0.3, 0.8}) {
      const double length = 80.0;
      const std::vector<double> v = {length, k};
      const C t = (*ring.s_matrix(v, um(w)))(1, 0);
      // |T|^2 = (a^2 - 2 r a cos(phi) + r^2) / (1 - 2 a r cos(phi) + (r a)^2).
      const double a = std::pow(10.0, -0.3 / 20) * std::exp(-g.alpha() * length);
      const double r = std::sqrt(1 - k);
      const double phi = g.beta(w) * length;
      const double power = (a * a - 2 * r * a * std::cos(phi) + r * r) / (1 - 2 * a * r * std::cos(phi) + r * a * r * a);
      EXPECT_NEAR(std::norm(t), power, 1e-12);
      // Add-drop: drop |k1 k2 sqrt(a)|^2 / |1 - r1 r2 a e^(i phi)|^2, through (r1 - r2 a e^(i phi)) / D.
      const double k2 = 0.2;
      const std::vector<double> v2 = {length, k, k2};
      const auto s = *add_drop.s_matrix(v2, um(w));
      const double r2 = std::sqrt(1 - k2);
      const C e = std::polar(a, phi);
      const C d = 1.0 - r * r2 * e;
      EXPECT_NEAR(std::abs(s(1, 0) - (r - r2 * e) / d), 0, 1e-12);
      EXPECT_NEAR(std::norm(s(3, 0)), k * k2 * a / std::norm(d), 1e-12);
      EXPECT_NEAR(std::abs(s(3, 2) - (r2 - r * e) / d), 0, 1e-12);
    }
  }
  // Critical coupling at resonance: r = |a| and e^(i beta L) = 1.
  const auto lossy = *ring::AllPassRing::make(guide(20.0));
  const double length = 2 * pi * 2.4 * 40 / g.beta(1.55) / 2.4;  // beta L = 80 pi
  const double a = std::exp(-guide(20.0).alpha() * length);
  // Coupling 1 - a² makes r = a, so the through port cancels at resonance.
  const std::vector<double> critical = {length, 1 - a * a};
  EXPECT_LT(std::abs((*lossy.s_matrix(critical, um(1.55)))(1, 0)), 1e-9);
  // Lossless symmetric add-drop at resonance: all power dropped.
  const auto clean = *ring::AddDropRing::make(guide());
  // Equal couplings of 0.1 on both sides with no loss.
  const std::vector<double> symmetric = {length, 0.1, 0.1};
  const auto s = *clean.s_matrix(symmetric, um(1.55));
  EXPECT_LT(std::abs(s(1, 0)), 1e-9);
  EXPECT_NEAR(std::abs(s(3, 0)), 1.0, 1e-9);
  const std::vector<double> short_ring = {0.5, 0.1};
  EXPECT_EQ(ring.s_matrix(short_ring, um(1.55)).error().message(),
            "invalid component: a all-pass ring's length must be from 1 to 100000 µm, got 0.5");
  EXPECT_EQ(ring::AllPassRing::make(guide(NAN)).error().message(),
            "invalid ring: needs a positive effective and group index and a loss of at least 0, got 2.4, 4.2 and NaN "
            "dB/cm");
  EXPECT_EQ(ring::AllPassRing::make(guide())->with_round_trip_loss(-1).error().message(),
            "invalid ring: the loss per round trip must be at least 0 dB, got -1");
  EXPECT_TRUE(ring::AddDropRing::make(guide())->with_round_trip_loss(-0.0));
  EXPECT_EQ(ring.defaults(), (std::vector<double>{62.83185307179586, 0.1}));
  EXPECT_NE(add_drop.debug().find(", round_trip_loss: 0.3, ports: ["), std::string::npos) << add_drop.debug();
  EXPECT_EQ(ring::AddDropRing::make(guide(0, mode::Polarization::Tm))->ports()[3].mode->polarization,
            mode::Polarization::Tm);
}

// A coupler whose cross output o3 feeds a waveguide back into o2 forms a ring; with in at o1 and
// through at o4 its 2 × 2 S-matrix must match AllPassRing with length 75 and coupling 0.2 over 77
// wavelengths from 1.5 µm.
TEST(Rings, ANetlistOfACouplerAndAWaveguideEqualsTheRingModel) {
  const Dispersion g = guide(4.0);
  netlist::Netlist n;
  ASSERT_TRUE(n.add("c", std::make_shared<coupler::Coupler>()));
  ASSERT_TRUE(n.add("w", std::make_shared<waveguide::Waveguide>(g)));
  ASSERT_TRUE(n.set("c", "coupling", 0.2));
  ASSERT_TRUE(n.set("w", "length", 75.0));
  ASSERT_TRUE(n.connect("c.o3", "w.o1"));
  ASSERT_TRUE(n.connect("w.o2", "c.o2"));
  ASSERT_TRUE(n.expose("in", "c.o1"));
  ASSERT_TRUE(n.expose("through", "c.o4"));
  const auto circuit = n.compile();
  ASSERT_TRUE(circuit);
  const auto ring = *ring::AllPassRing::make(g);
  const std::vector<double> v = {75.0, 0.2};
  for (double w = 1.5; w < 1.6; w += 0.0013) {
    // values() carries the coupling and length set above.
    const auto a = *circuit->s_matrix(circuit->values(), um(w));
    const auto b = *ring.s_matrix(v, um(w));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_LT(std::abs(a.values()[k] - b.values()[k]), 1e-12) << w;
  }
}

}  // namespace
}  // namespace quarnelite::circuit::components
