/*
 * Checks parameter derivatives against finite differences: each closed-form model's derivatives,
 * and the Jacobian of compiled netlists, must match a fourth-order central difference computed
 * here to a relative 1e-7. central perturbs one parameter at a time and combines four S-matrices,
 * step picks that step from the parameter's name and size, and relative scales the largest entry
 * error by the reference's largest entry. Further tests cover where derivatives are absent, the
 * step choices and refusals of adjoint::finite_difference, and derivative lists of the wrong
 * length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "circuit/adjoint.hpp"
#include "circuit/components/coupler.hpp"
#include "circuit/components/ring.hpp"
#include "circuit/components/splitter.hpp"
#include "circuit/components/waveguide.hpp"
#include "circuit/fixed.hpp"
#include "circuit/netlist.hpp"
#include "circuit/solve.hpp"
#include "stub.hpp"

namespace quarnelite::circuit {
namespace {

using namespace components;
using C = std::complex<double>;
using waveguide::Dispersion;
using testing::um;

// The loss argument fills the loss field, in dB/cm as the waveguide provenance text shows; the
// other fields are fixed, with 1.55 µm as the reference wavelength.
Dispersion guide(double loss = 1.5) { return Dispersion{um(1.55), 2.4, 4.2, 100.0, loss, std::nullopt}; }

// Fourth-order central difference with the step h the caller chooses for the
// parameter (truncation ~ (h / scale)^4, rounding ~ eps / h).
SMatrix central(const Component& c, std::vector<double> v, std::size_t k, units::Wavelength w, double h) {
  // v arrives by value, so perturbing v[k] never touches the caller's values; x keeps the centre
  // so each point is offset from it rather than from the previous point.
  const double x = v[k];
  SMatrix out = SMatrix::zeros(c.ports().size());
  // These weights over 12h give the five-point first derivative with a centre weight of 0, so four
  // evaluations suffice; for f(x) = x they give (-2 + 8 + 8 - 2)h / 12h = 1.
  for (auto [offset, weight] : {std::pair{-2.0, 1.0}, {-1.0, -8.0}, {1.0, 8.0}, {2.0, -1.0}}) {
    v[k] = x + offset * h;
    // Callers pick x and h so that x ± 2h stays inside the parameter's range; a refused point ends
    // the test through the exception.
    const auto s = c.s_matrix(v, w).value();  // throws rather than reading an error
    // Accumulates over the flat entry list, so out must start at zero and have the component's
    // port count, which zeros(ports().size()) gives.
    for (std::size_t i = 0; i < s.values().size(); ++i) out.values()[i] += weight * s.values()[i] / (12 * h);
  }
  return out;
}

// The step for a parameter: 1e-5 of its size, but losses (dB/cm, dB) act
// through factors like exp(-1.15e-5 p L) and tolerate, and need, far larger
// steps before rounding swamps the difference.
double step(const Parameter& p, double x) {
  // A name ending in "loss", as "loss" or "excess_loss", gets a fixed step of 0.01; others get
  // 1e-5 of the value, never below 1e-5, e.g. 4e-4 at x = 40 and 1e-5 at x = 0.4.
  const bool loss = p.name.size() >= 4 && p.name.compare(p.name.size() - 4, 4, "loss") == 0;
  return loss ? 1e-2 : 1e-5 * std::max(1.0, std::fabs(x));
}

// Divides the largest entry error of a by the largest entry magnitude of b; the 1e-300 floor keeps
// an all-zero b from dividing by zero, so two zero matrices give 0.
double relative(const SMatrix& a, const SMatrix& b) {
  double diff = 0, scale = 0;
  for (std::size_t i = 0; i < a.values().size(); ++i) {
    diff = std::max(diff, std::abs(a.values()[i] - b.values()[i]));
    scale = std::max(scale, std::abs(b.values()[i]));
  }
  return diff / std::max(scale, 1e-300);
}

// One instance per model kind; the coupler gets 0.4 dB excess loss and the all-pass ring 0.1 dB
// per round trip on top of the guide's 1.5 dB/cm.
std::vector<std::pair<std::string, std::shared_ptr<const Component>>> models() {
  auto dc = coupler::DirectionalCoupler::make({Dispersion{um(1.55), 2.45, 4.0, 0.0, 1.0, std::nullopt},
                                               Dispersion{um(1.55), 2.40, 4.1, 0.0, 2.0, std::nullopt}});
  return {{"waveguide", std::make_shared<waveguide::Waveguide>(guide())},
          {"bend", std::make_shared<waveguide::Bend>(*waveguide::Bend::make(7.0, guide()))},
          {"phase shifter", std::make_shared<waveguide::PhaseShifter>()},
          {"coupler", std::make_shared<coupler::Coupler>(*coupler::Coupler().with_excess_loss(0.4))},
          {"directional coupler", std::make_shared<coupler::DirectionalCoupler>(*dc)},
          {"Y-branch", std::make_shared<splitter::YBranch>()},
          {"all-pass ring", std::make_shared<ring::AllPassRing>(*ring::AllPassRing::make(guide())->with_round_trip_loss(0.1))},
          {"add-drop ring", std::make_shared<ring::AddDropRing>(*ring::AddDropRing::make(guide()))}};
}

TEST(Gradients, ClosedFormsAgreeWithCentralDifferences) {
  for (const auto& [name, c] : models()) {
    std::vector<double> v = c->defaults();
    for (std::size_t k = 0; k < v.size(); ++k) {
      const Parameter& p = c->parameters()[k];
      // With the span capped at 100 the value is min + 0.37 · span: 0.37 for a coupling in [0, 1],
      // 37 for a length from 0 up to a large maximum.
      v[k] = p.min + 0.37 * (std::min(p.max, p.min + 100.0) - p.min);  // inside, away from the ends
    }
    // derivatives returns a Result around an optional: the Result must succeed and the optional be
    // filled, with one matrix per parameter.
    const auto d = c->derivatives(v, um(1.553));
    ASSERT_TRUE(d && d->has_value()) << name;
    ASSERT_EQ((*d)->size(), v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
      const SMatrix fd = central(*c, v, k, um(1.553), step(c->parameters()[k], v[k]));
      // The finite difference is the reference, so relative scales by its largest entry.
      EXPECT_LT(relative((**d)[k], fd), 1e-7) << name << " " << c->parameters()[k].name;
    }
  }
}

// At couplings 0 and 1 the coupler's derivatives succeed but are empty, while 2 lies outside the
// range and fails outright, so the range check comes before the singular ends.
TEST(Gradients, AbsentAtSingularCouplingsAndErrorsFirst) {
  const coupler::Coupler c;
  const std::vector<double> zero = {0.0}, one = {1.0}, bad = {2.0};
  EXPECT_FALSE(c.derivatives(zero, um(1.55))->has_value());
  EXPECT_FALSE(c.derivatives(one, um(1.55))->has_value());
  EXPECT_FALSE(c.derivatives(bad, um(1.55)));
  // Finite differences: forward at 0, backward at 1, with h = cbrt(eps).
  const auto f0 = adjoint::finite_difference(c, zero, 0, um(1.55));
  ASSERT_TRUE(f0);
  EXPECT_TRUE(std::isfinite(std::abs((*f0)(3, 0))));
  EXPECT_NEAR((*f0)(3, 0).real(), -0.5, 1e-6);  // d sqrt(1 - K)/dK at 0
  const auto f1 = adjoint::finite_difference(c, one, 0, um(1.55));
  ASSERT_TRUE(f1);
  EXPECT_TRUE(std::isfinite(std::abs((*f1)(2, 0))));
  const auto ring = *ring::AllPassRing::make(guide());
  // The second value is the ring's coupling; at 0 the ring's derivatives are empty, like the
  // coupler's.
  const std::vector<double> ring_zero = {50.0, 0.0};
  EXPECT_FALSE(ring.derivatives(ring_zero, um(1.55))->has_value());
  const Fixed fixed = *Fixed::make("fixed", std::vector<std::string>{"a"}, SMatrix::zeros(1));
  // A Fixed block has no parameters and no derivatives, yet adjoint::derivatives turns that into
  // an empty list rather than an error.
  EXPECT_FALSE(fixed.derivatives({}, um(1.55))->has_value());
  EXPECT_TRUE(adjoint::derivatives(fixed, {}, "f", um(1.55))->empty());
}

TEST(FiniteDifference, StencilChoicesRangesAndVanishingSteps) {
  // A component whose S is x^3 of its one parameter: the stencils are exact
  // up to rounding for a cubic, so the chosen step shows in the error only.
  struct Range {
    double min, max, x;
  };
  // Cases: a large value in a wide range, a value just short of the top end, the bottom end, and
  // an interior point of a range crossing zero. At x = 1000 the expected slope is 3e6 and the
  // tolerance 3.
  for (const Range r : {Range{0, 100000, 1000}, Range{0, 1, 0.9999999}, Range{0, 1, 0}, Range{-1, 1, 0.3}}) {
    auto cubic = std::make_shared<testing::Stub>(
        ports(std::vector<std::string>{"a"}), std::vector<Parameter>{{"x", "", r.min, r.min, r.max}},
        [](std::span<const double> v, units::Wavelength) -> Result<SMatrix> {
          return SMatrix::from_fn(1, [&](std::size_t, std::size_t) { return C(v[0] * v[0] * v[0]); });
        });
    const std::vector<double> v = {r.x};
    const auto d = adjoint::finite_difference(*cubic, v, 0, um(1.55));
    ASSERT_TRUE(d);
    EXPECT_NEAR((*d)(0, 0).real(), 3 * r.x * r.x, 1e-6 * std::max(1.0, 3 * r.x * r.x)) << r.x;
    // calls counts every evaluation of the stub, so one derivative may spend at most five.
    EXPECT_LE(cubic->calls.load(), 5);
  }
  // A single-point range gives zeros without evaluating.
  auto point = std::make_shared<testing::Stub>(
      ports(std::vector<std::string>{"a"}), std::vector<Parameter>{{"x", "", 2, 2, 2}},
      [](std::span<const double>, units::Wavelength) -> Result<SMatrix> { return SMatrix::zeros(1); });
  const std::vector<double> two = {2.0};
  // min, default and max are all 2, so there is no room to step and the result is zero.
  EXPECT_EQ(*adjoint::finite_difference(*point, two, 0, um(1.55)), SMatrix::zeros(1));
  EXPECT_EQ(point->calls.load(), 0);
  // A range narrower than the value's last bits: refused, never inf or NaN.
  auto narrow = std::make_shared<testing::Stub>(
      ports(std::vector<std::string>{"a"}), std::vector<Parameter>{{"x", "", 1.0, 1.0, std::nextafter(1.0, 2.0)}},
      [](std::span<const double>, units::Wavelength) -> Result<SMatrix> { return SMatrix::zeros(1); });
  const std::vector<double> at_one = {1.0};
  const auto refused = adjoint::finite_difference(*narrow, at_one, 0, um(1.55));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "invalid circuit gradient: stub's x at 1 leaves no room for a finite-difference step");
}

TEST(Gradients, WrongLengthsAreRefused) {
  // Reports two parameters on a 2 × 2 S-matrix but returns three derivative matrices;
  // adjoint::derivatives checks the count against the parameters and names the instance by the
  // label it is given.
  class Liar final : public Component {
   public:
    std::string debug() const override { return "Liar"; }
    std::string_view kind() const override { return "liar"; }
    std::span<const Port> ports() const override { return ports_; }
    std::span<const Parameter> parameters() const override { return parameters_; }
    Result<SMatrix> s_matrix(std::span<const double>, units::Wavelength) const override { return SMatrix::zeros(2); }
    Provenance provenance() const override { return {}; }
    Result<std::optional<std::vector<SMatrix>>> derivatives(std::span<const double>,
                                                            units::Wavelength) const override {
      return std::optional<std::vector<SMatrix>>(std::vector<SMatrix>(3, SMatrix::zeros(2)));
    }
    std::vector<Port> ports_ = circuit::ports(std::vector<std::string>{"a", "b"});
    std::vector<Parameter> parameters_ = {{"p", "", 0, 0, 1}, {"q", "", 0, 0, 1}};
  };
  const Liar liar;
  const std::vector<double> v = {0.1, 0.2};
  EXPECT_EQ(adjoint::derivatives(liar, v, "l", um(1.55)).error().message(),
            "invalid circuit gradient: instance l gives 3 derivatives for 2 parameters, each must be 2 × 2");
}

// For one waveguide at length 40 and loss 3, transmission is e^((iβ - α)L), so its length
// derivative is (iβ - α) times the transmission; 1.151292546497023e-5 is ln(10)/(20·10^4), turning
// dB/cm of power into amplitude loss per µm.
TEST(CircuitGradient, SingleWaveguideMatchesTheFormula) {
  netlist::Netlist n;
  ASSERT_TRUE(n.add("w", std::make_shared<waveguide::Waveguide>(guide())));
  ASSERT_TRUE(n.expose("in", "w.o1"));
  ASSERT_TRUE(n.expose("out", "w.o2"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  const std::vector<double> v = {40.0, 3.0};
  // jacobian pairs the S-matrix (first) with one derivative matrix per parameter (second); index 0
  // is the length.
  const auto j = c->jacobian(v, um(1.56));
  ASSERT_TRUE(j);
  const double beta = guide().beta(1.56);
  const C t = j->first(1, 0);
  const C expected = (C(0, beta) - 1.151292546497023e-5 * 3.0) * t;
  EXPECT_LT(std::abs(j->second[0](1, 0) - expected), 1e-12 * std::abs(expected));
  // The transposed entry must match too, as the waveguide is reciprocal.
  EXPECT_LT(std::abs(j->second[0](0, 1) - expected), 1e-12 * std::abs(expected));
  // A fixed 1e-3 step, applied to the compiled circuit as a component.
  EXPECT_LT(relative(j->second[0], central(*c, v, 0, um(1.56), 1e-3)), 1e-7);
}

TEST(CircuitGradient, NetlistsAgreeWithCentralDifferencesIncludingNested) {
  // A Mach-Zehnder with a ring on one arm, a measured-like fixed block, and a
  // nested sub-circuit.
  const auto build = [](netlist::Netlist& n) {
    EXPECT_TRUE(n.add("split", std::make_shared<splitter::YBranch>()));
    EXPECT_TRUE(n.add("top", std::make_shared<waveguide::Waveguide>(guide())));
    EXPECT_TRUE(n.add("ps", std::make_shared<waveguide::PhaseShifter>()));
    EXPECT_TRUE(n.add("ring", std::make_shared<ring::AllPassRing>(*ring::AllPassRing::make(guide()))));
    EXPECT_TRUE(n.add("mix", std::make_shared<coupler::Coupler>()));
    EXPECT_TRUE(n.add("pad", std::make_shared<Fixed>(*Fixed::make("fixed", std::vector<std::string>{"a", "b"},
                                                                  *SMatrix::from_rows({{0.01, 0.98}, {0.98, 0.02}})))));
    EXPECT_TRUE(n.set("ps", "phase", 0.7));
    EXPECT_TRUE(n.set("split", "excess_loss", 0.5));  // inside its range, for the central differences
    EXPECT_TRUE(n.set("mix", "coupling", 0.4));
    EXPECT_TRUE(n.connect("split.o2", "top.o1"));
    EXPECT_TRUE(n.connect("top.o2", "mix.o1"));
    EXPECT_TRUE(n.connect("split.o3", "ps.o1"));
    EXPECT_TRUE(n.connect("ps.o2", "ring.in"));
    EXPECT_TRUE(n.connect("ring.through", "pad.a"));
    EXPECT_TRUE(n.connect("pad.b", "mix.o2"));
    EXPECT_TRUE(n.expose("in", "split.o1"));
    EXPECT_TRUE(n.expose("out1", "mix.o3"));
    EXPECT_TRUE(n.expose("out2", "mix.o4"));
  };
  netlist::Netlist inner;
  build(inner);
  const auto sub = inner.compile();
  ASSERT_TRUE(sub);
  netlist::Netlist outer;
  // The compiled inner circuit joins the outer netlist as one component, so the outer Jacobian has
  // to carry derivatives through the nested solve.
  ASSERT_TRUE(outer.add("mzi", std::make_shared<solve::Circuit>(*sub)));
  ASSERT_TRUE(outer.add("tail", std::make_shared<waveguide::Waveguide>(guide())));
  ASSERT_TRUE(outer.connect("mzi.out1", "tail.o1"));
  ASSERT_TRUE(outer.expose("a", "mzi.in"));
  ASSERT_TRUE(outer.expose("b", "tail.o2"));
  ASSERT_TRUE(outer.expose("c", "mzi.out2"));
  const auto top = outer.compile();
  ASSERT_TRUE(top);
  for (const solve::Circuit* c : {&*sub, &*top}) {
    // Each circuit is differentiated at its own current values, which include the settings made in
    // build.
    const std::vector<double> v(c->values().begin(), c->values().end());
    const auto j = c->jacobian(v, um(1.551));
    ASSERT_TRUE(j) << j.error().message();
    ASSERT_EQ(j->second.size(), c->parameters().size());
    for (std::size_t k = 0; k < v.size(); ++k) {
      EXPECT_LT(relative(j->second[k], central(*c, v, k, um(1.551), step(c->parameters()[k], v[k]))), 1e-7)
          << c->parameters()[k].name;
    }
    const auto d = c->derivatives(v, um(1.551));
    ASSERT_TRUE(d && d->has_value());
    // derivatives must give exactly the Jacobian's matrices.
    EXPECT_EQ(**d, j->second);
  }
  // No external ports: empty matrices, one per parameter.
  netlist::Netlist closed;
  ASSERT_TRUE(closed.add("w", std::make_shared<waveguide::Waveguide>(guide())));
  ASSERT_TRUE(closed.connect("w.o1", "w.o2"));
  const auto cc = closed.compile();
  const auto j = cc->jacobian(cc->values(), um(1.55));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->first.n(), 0u);
  // The waveguide's length and loss still yield two matrices, each over zero ports.
  EXPECT_EQ(j->second.size(), 2u);
}

}  // namespace
}  // namespace quarnelite::circuit
