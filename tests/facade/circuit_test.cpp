/*
 * Tests circuit_spectrum, which reads a JSON netlist, builds each instance's component, and
 * returns the S-matrix over the exposed ports at each wavelength. The tests pin exact error text
 * and the order in which parse, member, parameter, wavelength and netlist checks run. They compare
 * results with closed forms for an MZI and an all-pass ring, and with components built directly.
 * They require bit-identical results on any thread count, and round-trip a fixed circuit through a
 * Touchstone file read back by the touchstone kind. Results are laid out as s[(k·n + row)·n +
 * column] for wavelength k and n ports.
 */
#include "facade/circuit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "circuit/components/coupler.hpp"
#include "circuit/components/ring.hpp"
#include "circuit/components/splitter.hpp"
#include "facade/touchstone.hpp"
#include "pool/pool.hpp"
#include "scratch.hpp"

namespace quarnelite::facade::circuit {
namespace {

using Complex = std::complex<double>;

// Formats an error as its kind name and message, the form the expected strings in these tables
// use.
std::string shown(const error::Error& e) { return std::string(e.name()) + ": " + e.message(); }

// A guide's keys as a netlist writes them.
constexpr const char* guide = R"("wavelength_um": 1.55, "n_eff": 2.4, "n_g": 4.2)";

// The kinds in the order refusal messages list them; several expected messages reuse this list.
const std::string kinds_list =
    "waveguide, bend, phase-shifter, coupler, directional-coupler, y-branch, ring-all-pass, ring-add-drop, "
    "terminator, touchstone, fixed";

// One instance "a" of the given members, its port o1 exposed; these
// netlists fail before compile.
std::string one(const std::string& members) {
  // The doubled braces are fmt escapes, and members goes inside a's object as is. For example,
  // one(R"("kind": 3)") gives {"instances": {"a": {"kind": 3}}, "ports": {"in": "a.o1"}}.
  return fmt::format(R"({{"instances": {{"a": {{{}}}}}, "ports": {{"in": "a.o1"}}}})", members);
}

TEST(CircuitSpectrum, MessageTable) {
  // One valid wavelength, so each failure comes from the netlist.
  const std::vector<double> at{1.55};
  struct Case {
    std::string netlist;
    std::string message;
  };
  // The shared start of messages about instance "a"; the kind in parentheses follows it.
  const std::string prefix = "InvalidValue: invalid netlist: instance \"a\" ";
  // Parse errors carry the reader's line and column. The document may be an object or a
  // three-element array. A duplicate member inside a value keeps the later one and prints keys
  // sorted, as the coupler case shows with {"a":null,"b":true}. Instance names are shown escaped.
  // Checks specific to a kind come before the netlist's own checks for unknown parameters,
  // duplicate names and dangling ports.
  const Case cases[] = {
      // The document.
      {"{", "Parse: can't read netlist: EOF while parsing an object at line 1 column 2"},
      {"3", "Parse: can't read netlist: invalid type: integer `3`, expected struct Data at line 1 column 1"},
      {R"("x")", "Parse: can't read netlist: invalid type: string \"x\", expected struct Data at line 1 column 1"},
      {"[]", "Parse: can't read netlist: invalid length 0, expected struct Data with 3 elements at line 1 column 1"},
      {"[{}]", "Parse: can't read netlist: invalid length 2, expected struct Data with 3 elements at line 1 column 1"},
      {"[{}, []]", "Parse: can't read netlist: invalid length 2, expected struct Data with 3 elements at line 1 column 1"},
      {"[{}, [], {}, 4]", "Parse: can't read netlist: trailing characters at line 1 column 14"},
      {R"({"instances": {}, "ports": {}} x)", "Parse: can't read netlist: trailing characters at line 1 column 32"},
      {R"({"instances": {}, "ports": {}, "x": 1})",
       "Parse: can't read netlist: unknown field `x`, expected one of `instances`, `connections`, `ports` at line 1 "
       "column 32"},
      {R"({"instances": {}, "instances": {}, "ports": {}})",
       "Parse: can't read netlist: duplicate field `instances` at line 1 column 19"},
      {R"({"ports": {}})", "Parse: can't read netlist: missing field `instances` at line 1 column 1"},
      {R"({"instances": {}})", "Parse: can't read netlist: missing field `ports` at line 1 column 1"},
      {R"({"instances": [], "ports": {}})",
       "Parse: can't read netlist: invalid type: sequence, expected an object at line 1 column 15"},
      {R"({"instances": {"a": 1}, "ports": {}})",
       "Parse: can't read netlist: invalid type: integer `1`, expected a map at line 1 column 21"},
      {R"({"instances": {}, "ports": {"in": 1.5}})",
       "Parse: can't read netlist: invalid type: floating point `1.5`, expected a string at line 1 column 35"},
      {R"({"instances": {}, "ports": {}, "connections": [["a.o1"]]})",
       "Parse: can't read netlist: invalid length 1, expected an array of length 2 at line 1 column 48"},
      {R"({"instances": {}, "ports": {}, "connections": [["a.o1", "b.o1", "c.o1"]]})",
       "Parse: can't read netlist: trailing characters at line 1 column 65"},
      {R"({"instances": {}, "ports": {}, "connections": [["a.o1", null]]})",
       "Parse: can't read netlist: invalid type: null, expected a string at line 1 column 57"},
      {std::string(200, '[') + std::string(200, ']'),
       "Parse: can't read netlist: recursion limit exceeded at line 1 column 129"},
      // The kind.
      {one(R"("kind": 3)"), "InvalidValue: invalid netlist: instance \"a\" needs its kind, one of " + kinds_list},
      {one(R"("length": 3)"), "InvalidValue: invalid netlist: instance \"a\" needs its kind, one of " + kinds_list},
      {R"({"instances": {"a\"\n": {}}, "ports": {}})",
       "InvalidValue: invalid netlist: instance \"a\\\"\\n\" needs its kind, one of " + kinds_list},
      {one(R"("kind": "Waveguide")"), prefix + "(Waveguide): no kind \"Waveguide\"; the kinds are " + kinds_list},
      // Members each kind reads.
      {one(R"("kind": "waveguide", "n_eff": 2.4, "n_g": 4.2)"), prefix + "(waveguide): needs wavelength_um"},
      {one(R"("kind": "waveguide", "wavelength_um": 1.55, "n_g": 4.2)"), prefix + "(waveguide): needs n_eff"},
      {one(R"("kind": "waveguide", "wavelength_um": 1.55, "n_eff": 2.4)"), prefix + "(waveguide): needs n_g"},
      {one(R"("kind": "waveguide", "wavelength_um": 0, "n_eff": 2.4, "n_g": 4.2)"),
       "InvalidValue: invalid wavelength: must be positive and finite, got 0 um"},
      {one(R"("kind": "waveguide", "wavelength_um": 1.55, "n_eff": "2.4", "n_g": 4.2)"),
       prefix + "(waveguide): n_eff must be a number, not \"2.4\""},
      {one(R"("kind": "bend", "n_eff": "x")"), prefix + "(bend): needs radius_um"},
      {one(R"("kind": "directional-coupler")"), prefix + "(directional-coupler): needs coupling_per_um"},
      {one(std::string(R"("kind": "directional-coupler", "coupling_per_um": 0, )") + guide),
       "InvalidValue: invalid directional coupler: the even supermode's index must be above the odd one's, got 2.4 "
       "and 2.4"},
      {one(R"("kind": "coupler", "excess_loss_db": [1, 2.5, {"b": 1, "a": null, "b": true}])"),
       prefix + "(coupler): excess_loss_db must be a number, not [1,2.5,{\"a\":null,\"b\":true}]"},
      {one(R"("kind": "touchstone", "convention": "physics")"), prefix + "(touchstone): needs its file"},
      {one(R"("kind": "touchstone", "file": "x.s2p")"),
       prefix + "(touchstone): needs its file's convention, \"physics\" or \"engineering\""},
      {one(R"("kind": "touchstone", "file": 2, "convention": "physics")"),
       prefix + "(touchstone): file must be a string, not 2"},
      {one(R"("kind": "fixed", "s": [])"), prefix + "(fixed): needs its ports"},
      {one(R"("kind": "fixed", "ports": "o1")"),
       prefix + "(fixed): ports must be a list of names: invalid type: string \"o1\", expected a sequence"},
      {one(R"("kind": "fixed", "ports": ["o1", 2])"),
       prefix + "(fixed): ports must be a list of names: invalid type: integer `2`, expected a string"},
      {one(R"("kind": "fixed", "ports": ["o1"])"), prefix + "(fixed): needs its S-matrix, s"},
      {one(R"("kind": "fixed", "ports": ["o1"], "s": [[[0, 0, 0]]])"),
       prefix + "(fixed): s must be rows of [re, im] pairs: invalid length 3, expected fewer elements in array"},
      {one(R"("kind": "fixed", "ports": ["o1"], "s": [[[0]]])"),
       prefix + "(fixed): s must be rows of [re, im] pairs: invalid length 1, expected an array of length 2"},
      {one(R"("kind": "fixed", "ports": ["o1"], "s": [[0]])"),
       prefix + "(fixed): s must be rows of [re, im] pairs: invalid type: integer `0`, expected a sequence"},
      {one(R"("kind": "fixed", "ports": ["o1"], "s": [[[0, "1"]]])"),
       prefix + "(fixed): s must be rows of [re, im] pairs: invalid type: string \"1\", expected f64"},
      {one(R"("kind": "fixed", "ports": ["o1"], "s": [[[0, 0], [0, 0]]])"),
       "InvalidValue: invalid S-matrix: must be square: 1 rows, but a row of 2 values"},
      {one(R"("kind": "fixed", "ports": ["o1", "o2"], "s": [[[0, 0]]])"),
       "InvalidValue: invalid S-matrix: has 1 ports, but 2 names"},
      // Leftover members, parameters and the netlist's own checks.
      {one(R"("kind": "phase-shifter", "phase": "10")"),
       prefix + "(phase-shifter): the value of phase must be a number, not \"10\""},
      {one(R"("kind": "phase-shifter", "z": null, "phase": 1)"),
       prefix + "(phase-shifter): the value of z must be a number, not null"},
      {one(R"("kind": "phase-shifter", "phase": 9, "a": 1)"), "Netlist: invalid netlist: a has no parameter a"},
      {one(std::string(R"("kind": "waveguide", "loss_db_per_cm": 2, )") + guide),
       "Netlist: invalid netlist: a has no parameter loss_db_per_cm"},
      {R"({"instances": {"a": {"kind": "y-branch"}, "a": {"kind": "y-branch"}}, "ports": {}})",
       "Netlist: invalid netlist: two instances named a"},
      {R"({"instances": {"a": {"kind": "y-branch"}}, "ports": {"x": "a.o1", "x": "a.o2"}})",
       "Netlist: invalid netlist: two external ports named x"},
      {R"({"instances": {"a": {"kind": "y-branch"}}, "ports": {"x": "a.o1"}, "connections": [["a.o2", "a.o9"]]})",
       "Netlist: invalid netlist: a has no port o9"},
      {R"({"instances": {"a": {"kind": "y-branch"}}, "ports": {"x": "a.o1"}})",
       "Netlist: invalid netlist: a.o2 is neither connected nor exposed"},
  };
  // Every case must fail; the netlist is streamed so a failure names its case.
  for (const Case& c : cases) {
    const auto got = circuit_spectrum(c.netlist, at);
    ASSERT_FALSE(got) << c.netlist;
    EXPECT_EQ(shown(got.error()), c.message) << c.netlist;
  }
}

TEST(CircuitSpectrum, CheckOrderAcrossSteps) {
  // Parameter values are set before the wavelengths are checked, and the
  // wavelengths before compile.
  const std::string unknown = R"({"instances": {"a": {"kind": "y-branch", "q": 1}}, "ports": {}})";
  // The unknown parameter q is reported even though -1 is an invalid wavelength, so parameters are
  // set first.
  EXPECT_EQ(shown(circuit_spectrum(unknown, std::vector<double>{-1.0}).error()),
            "Netlist: invalid netlist: a has no parameter q");
  const std::string dangling = R"({"instances": {"a": {"kind": "y-branch"}}, "ports": {}})";
  // The y-branch has no ports exposed or connected, which compile would refuse, but the wavelength
  // -1 after a valid 1.55 is reported first.
  EXPECT_EQ(shown(circuit_spectrum(dangling, std::vector<double>{1.55, -1.0}).error()),
            "InvalidValue: invalid wavelength: must be positive and finite, got -1 um");
  // Of two bad values on one instance, the member first in byte order.
  const std::string two = R"({"instances": {"a": {"kind": "y-branch", "excess_loss": 20, "Zz": 1}}, "ports": {}})";
  // 'Z' (0x5A) sorts before 'e' (0x65), so "Zz" is the member reported.
  EXPECT_EQ(shown(circuit_spectrum(two, std::vector<double>{1.55}).error()),
            "Netlist: invalid netlist: a has no parameter Zz");
  // Later instances are not read once one fails.
  const std::string later = R"({"instances": {"a": {"kind": "nope"}, "b": {}}, "ports": {}})";
  // "b" has no kind, but reading stops at a's unknown kind.
  EXPECT_EQ(shown(circuit_spectrum(later, std::vector<double>{1.55}).error()),
            "InvalidValue: invalid netlist: instance \"a\" (nope): no kind \"nope\"; the kinds are " + kinds_list);
}

// A 2x2 MZI of ideal 50:50 couplers around two arms. From c1.o1 the upper
// arm carries 1/√2 e^(iφ1) into c2.o1, the lower i/√2 e^(iφ2) into c2.o2,
// so c2.o3 gets (i/2)(e^(iφ1) + e^(iφ2)) and c2.o4 (1/2)(e^(iφ1) - e^(iφ2)):
// cos² and sin² of Δφ/2 in power.
TEST(CircuitSpectrum, MziMatchesTheTwoBeamClosedFormWithDispersion) {
  // Both arms share the guide at l0, with D in ps/(nm km); only their lengths, 100 and 160 um,
  // differ.
  const double l0 = 1.55, n_eff = 2.4, n_g = 4.2, D = 1200.0, L1 = 100.0, L2 = 160.0;
  const std::string arm = fmt::format(
      R"("kind": "waveguide", "wavelength_um": {}, "n_eff": {}, "n_g": {}, "dispersion_ps_per_nm_km": {})", l0, n_eff,
      n_g, D);
  // c1 has no coupling member and c2 sets 0.5. The closed form needs both at 50:50, so the test
  // relies on the default being 0.5. c1.o4 feeds the top arm and c1.o3 the bottom one.
  const std::string netlist = fmt::format(R"({{
    "instances": {{
      "c1": {{"kind": "coupler"}},
      "top": {{{}, "length": {}}},
      "bottom": {{{}, "length": {}}},
      "c2": {{"kind": "coupler", "coupling": 0.5}}
    }},
    "connections": [["c1.o4", "top.o1"], ["top.o2", "c2.o1"], ["c1.o3", "bottom.o1"], ["bottom.o2", "c2.o2"]],
    "ports": {{"in": "c1.o1", "in2": "c1.o2", "cross": "c2.o3", "bar": "c2.o4"}}
  }})",
                                          arm, L1, arm, L2);
  // Points on both sides of l0 and l0 itself, where d = 0 and n = n_eff.
  const std::vector<double> at{1.5, 1.53, 1.55, 1.5731, 1.6};
  const auto got = circuit_spectrum(netlist, at);
  ASSERT_TRUE(got) << got.error().message();
  // Ports come in the order "ports" lists them, giving 16 = 4×4 entries per wavelength.
  ASSERT_EQ(got->ports, (std::vector<std::string>{"in", "in2", "cross", "bar"}));
  ASSERT_EQ(got->wavelength_um, at);
  ASSERT_EQ(got->s.size(), at.size() * 16);
  for (std::size_t k = 0; k < at.size(); ++k) {
    // D = -(λ/c) d²n/dλ²: with D in ps/(nm km) and λ in um, n'' = -c D / (λ0 1e12) per um².
    const double d = at[k] - l0;
    // A second-order Taylor expansion of n about l0. The slope −(n_g − n_eff)/l0 follows from n_g
    // = n − λ·dn/dλ. At λ = 1.5, d = −0.05: the linear term is +1.1613·0.05 ≈ 0.0581 and the
    // quadratic term 0.5·(−0.2321)·0.0025 ≈ −0.0003, so n ≈ 2.4578.
    const double n = n_eff - (n_g - n_eff) / l0 * d + 0.5 * (-299792458.0 * D / (l0 * 1e12)) * d * d;
    // The propagation constant is per um, so the phase over L um is beta·L.
    const double beta = 2 * std::numbers::pi * n / at[k];
    const Complex e1 = std::polar(1.0, beta * L1), e2 = std::polar(1.0, beta * L2);
    const Complex cross = Complex(0, 0.5) * (e1 + e2), bar = 0.5 * (e1 - e2);
    // Entry for wavelength k, row i, column j. Row 2 is "cross", row 3 is "bar" and column 0 is
    // "in".
    const auto s = [&](std::size_t i, std::size_t j) { return got->s[(k * 4 + i) * 4 + j]; };
    EXPECT_NEAR(std::abs(s(2, 0) - cross), 0.0, 1e-12) << at[k];
    EXPECT_NEAR(std::abs(s(3, 0) - bar), 0.0, 1e-12) << at[k];
    const double half = beta * (L2 - L1) / 2;
    EXPECT_NEAR(std::norm(s(2, 0)), std::cos(half) * std::cos(half), 1e-12);
    EXPECT_NEAR(std::norm(s(3, 0)), std::sin(half) * std::sin(half), 1e-12);
    // Nothing returns to "in": neither couplers nor waveguides reflect here.
    EXPECT_EQ(s(0, 0), Complex(0, 0));
  }
}

// A point coupler whose cross output runs round a waveguide back into its
// other input is an all-pass ring: T = (r - a)/(1 - r a), r = √(1 - K).
TEST(CircuitSpectrum, CouplerAndWaveguideRingMatchesAllPassRing) {
  // K is the power coupling, L the loop length in um and loss in dB/cm.
  const double K = 0.2, L = 80.0, loss = 3.0;
  const std::string netlist = fmt::format(R"({{
    "instances": {{
      "c": {{"kind": "coupler", "coupling": {}}},
      "loop": {{"kind": "waveguide", {}, "length": {}, "loss": {}}}
    }},
    "connections": [["c.o3", "loop.o1"], ["loop.o2", "c.o2"]],
    "ports": {{"in": "c.o1", "through": "c.o4"}}
  }})",
                                          K, guide, L, loss);
  std::vector<double> at;
  // 41 points from 1.54 to 1.56 um in 0.5 nm steps.
  for (int k = 0; k <= 40; ++k) at.push_back(1.54 + 0.0005 * k);
  const auto got = circuit_spectrum(netlist, at);
  ASSERT_TRUE(got) << got.error().message();

  using namespace quarnelite::circuit::components;
  // The same guide as `guide`, built directly with zero dispersion and the loop's loss.
  const waveguide::Dispersion g{*units::Wavelength::um(1.55), 2.4, 4.2, 0.0, loss, std::nullopt};
  const auto ring = *ring::AllPassRing::make(g);
  const std::vector<double> values{L, K};  // "length", "coupling"
  for (std::size_t k = 0; k < at.size(); ++k) {
    const auto s = ring.s_matrix(values, *units::Wavelength::um(at[k]));
    ASSERT_TRUE(s);
    // With ports in and through, each wavelength holds 2×2 entries at k·4; entry 2 is row 1,
    // column 0.
    const Complex through = got->s[k * 4 + 2];  // row "through", column "in"
    EXPECT_NEAR(std::abs(through - (*s)(1, 0)), 0.0, 1e-12) << at[k];
    const double r = std::sqrt(1 - K);
    // a is the round-trip field: loss in dB/cm becomes nepers per um times L for the amplitude,
    // and beta·L gives the phase.
    const Complex a = std::exp(Complex(-loss * waveguide::kNeperPerUmPerDbPerCm * L, g.beta(at[k]) * L));
    // The netlist must match both the ring component and the closed form.
    EXPECT_NEAR(std::abs(through - (r - a) / (1.0 - r * a)), 0.0, 1e-12) << at[k];
  }
}

// A cascade of coupler-and-loop rings: the same bits on one thread and on
// eight, and the same as each wavelength computed alone (where nothing is
// carried from one wavelength to the next).
TEST(CircuitSpectrum, RingCascadeIsTheSameOnAnyThreadCountAndPointByPoint) {
  std::string instances, connections;
  // Four rings, each coupler c{k} closed on waveguide w{k} of 80 + 10k um. c{k}.o4 feeds
  // c{k+1}.o1, so the through path runs from c0.o1 to c3.o4.
  for (int k = 0; k < 4; ++k) {
    // The ", " separator goes only before the second and later items, which keeps the JSON valid.
    instances += fmt::format(R"({}"c{}": {{"kind": "coupler", "coupling": 0.2}},
      "w{}": {{"kind": "waveguide", {}, "length": {}, "loss": 3}})",
                             k ? ", " : "", k, k, guide, 80 + 10 * k);
    connections += fmt::format(R"({}["c{}.o3", "w{}.o1"], ["w{}.o2", "c{}.o2"])", k ? ", " : "", k, k, k, k);
    if (k < 3) connections += fmt::format(R"(, ["c{}.o4", "c{}.o1"])", k, k + 1);
  }
  const std::string netlist = fmt::format(
      R"({{"instances": {{{}}}, "connections": [{}], "ports": {{"in": "c0.o1", "through": "c3.o4"}}}})", instances,
      connections);
  std::vector<double> at;
  // 300 points at 0.1 nm steps.
  for (int k = 0; k < 300; ++k) at.push_back(1.54 + 0.0001 * k);
  std::optional<Spectrum> one, eight;
  // EXPECT_EQ on the complex vectors demands identical bits, not closeness within a tolerance.
  pool::with_threads(1, [&] { one = *circuit_spectrum(netlist, at); });
  pool::with_threads(8, [&] { eight = *circuit_spectrum(netlist, at); });
  ASSERT_TRUE(one && eight);
  EXPECT_EQ(one->s, eight->s);
  // Every 37th point (0, 37, …, 296), computed alone, must equal its four-entry block at offset
  // k·4 in the full sweep.
  for (std::size_t k = 0; k < at.size(); k += 37) {
    const auto alone = circuit_spectrum(netlist, std::vector<double>{at[k]});
    ASSERT_TRUE(alone);
    EXPECT_TRUE(std::equal(alone->s.begin(), alone->s.end(), one->s.begin() + std::ptrdiff_t(k * 4))) << at[k];
  }
}

// Each kind, its members given, against the component its constructor
// builds from the same values, every port exposed in port order.
TEST(CircuitSpectrum, EveryKindBuildsItsComponent) {
  using namespace quarnelite::circuit;
  using namespace quarnelite::circuit::components;
  const auto w = *units::Wavelength::um(1.55);
  // plain has 17 ps/(nm km) dispersion and no loss; lossy adds 2.5 dB/cm.
  const waveguide::Dispersion plain{w, 2.4, 4.2, 17.0, 0.0, std::nullopt};
  waveguide::Dispersion lossy = plain;
  lossy.loss_db_per_cm = 2.5;
  const std::string keys = R"("wavelength_um": 1.55, "n_eff": 2.4, "n_g": 4.2, "dispersion_ps_per_nm_km": 17)";
  const std::string lossy_keys = keys + R"(, "loss_db_per_cm": 2.5)";
  // δ = κλ/π around the guide's indices.
  const double kappa = 0.01, delta = kappa * 1.55 / std::numbers::pi;
  coupler::Supermodes modes{lossy, lossy};
  modes.even.effective_index += delta / 2;
  modes.even.group_index += delta / 2;
  modes.odd.effective_index -= delta / 2;
  modes.odd.group_index -= delta / 2;
  // The terminator takes only the first name.
  const std::string names[] = {"o1", "o2"};
  struct Case {
    std::string members;
    ComponentPtr expected;
    std::vector<double> values;  // the expected component's values
  };
  // Each case pairs netlist members with the component its constructor builds. values gives that
  // component's parameters in its own order, including ones the members leave at the netlist's
  // defaults.
  const Case cases[] = {
      {R"("kind": "waveguide", "length": 30, )" + keys, std::make_shared<waveguide::Waveguide>(plain), {30, 0}},
      {R"("kind": "bend", "radius_um": 5, "angle": 45, )" + lossy_keys,
       std::make_shared<waveguide::Bend>(*waveguide::Bend::make(5, lossy)), {45}},
      {R"("kind": "phase-shifter", "phase": 1.25)", std::make_shared<waveguide::PhaseShifter>(), {1.25}},
      {R"("kind": "coupler", "excess_loss_db": 0.5, "coupling": 0.3)",
       std::make_shared<coupler::Coupler>(*coupler::Coupler().with_excess_loss(0.5)), {0.3}},
      {R"("kind": "directional-coupler", "coupling_per_um": 0.01, "length": 40, )" + lossy_keys,
       std::make_shared<coupler::DirectionalCoupler>(*coupler::DirectionalCoupler::make(modes)), {40}},
      {R"("kind": "y-branch", "excess_loss": 0.2)", std::make_shared<splitter::YBranch>(), {0.2}},
      {R"("kind": "ring-all-pass", "round_trip_loss_db": 0.3, "coupling": 0.2, )" + lossy_keys,
       std::make_shared<ring::AllPassRing>(*ring::AllPassRing::make(lossy)->with_round_trip_loss(0.3)),
       {20 * std::numbers::pi, 0.2}},
      {R"("kind": "ring-add-drop", "length": 70, )" + lossy_keys,
       std::make_shared<ring::AddDropRing>(*ring::AddDropRing::make(lossy)), {70, 0.1, 0.1}},
      {R"("kind": "terminator")", std::make_shared<Fixed>(*Fixed::make("terminator", std::span(names, 1),
                                                                         SMatrix::zeros(1))), {}},
      {R"("kind": "fixed", "ports": ["o1", "o2"], "s": [[[0, 1], [0.5, 0]], [[0.5, 0], [-1, 0]]])",
       std::make_shared<Fixed>(*Fixed::make("fixed", names, *SMatrix::from_rows({{{0, 1}, {0.5, 0}}, {{0.5, 0}, {-1, 0}}}))),
       {}},
  };
  const std::vector<double> at{1.5, 1.56};
  for (const Case& c : cases) {
    std::string ports;
    // Each of the expected component's ports is exposed under its own name, so result rows follow
    // the component's port order.
    for (const Port& p : c.expected->ports()) ports += fmt::format(R"({}"{}": "x.{}")", ports.empty() ? "" : ", ", p.name, p.name);
    const std::string netlist = fmt::format(R"({{"instances": {{"x": {{{}}}}}, "ports": {{{}}}}})", c.members, ports);
    const auto got = circuit_spectrum(netlist, at);
    ASSERT_TRUE(got) << c.members << ": " << got.error().message();
    const std::size_t n = c.expected->ports().size();
    ASSERT_EQ(got->s.size(), at.size() * n * n) << c.members;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto s = c.expected->s_matrix(c.values, *units::Wavelength::um(at[k]));
      ASSERT_TRUE(s) << c.members;
      // Exact equality: the netlist path must give the same bits as calling the component
      // directly.
      for (std::size_t e = 0; e < n * n; ++e) EXPECT_EQ(got->s[k * n * n + e], s->values()[e]) << c.members;
    }
  }
}

TEST(CircuitSpectrum, DocumentForms) {
  const std::vector<double> at{1.55, 1.3};
  const std::string object = R"({"instances": {"t": {"kind": "terminator"}, "y": {"kind": "y-branch",
    "excess_loss": 3}}, "connections": [["y.o3", "t.o1"]], "ports": {"b": "y.o2", "a": "y.o1"}})";
  // The array form holds instances, connections and ports in that order. y sets excess_loss twice,
  // and the later 3 is kept, matching the object form.
  const std::string array = R"([{"t": {"kind": "terminator"}, "y": {"kind": "y-branch", "excess_loss": 1,
    "excess_loss": 3}}, [["y.o3", "t.o1"]], {"b": "y.o2", "a": "y.o1"}])";
  const auto a = circuit_spectrum(object, at), b = circuit_spectrum(array, at);
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  // Ports in the order "ports" lists them; a repeated member keeps the later value.
  EXPECT_EQ(a->ports, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(a->wavelength_um, at);
  EXPECT_EQ(a->s, b->s);
  // s[1] is row b, column a at 1.55: √0.5 times 10^(−3/20) for 3 dB excess loss, ≈ 0.7071·0.7079 ≈
  // 0.5006.
  EXPECT_NEAR(std::abs(a->s[1]), std::sqrt(0.5) * std::pow(10.0, -3.0 / 20), 1e-15);
  // Without connections, and with no wavelengths at all.
  const auto bare = circuit_spectrum(R"({"instances": {"t": {"kind": "terminator"}}, "ports": {"p": "t.o1"}})", {});
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_EQ(bare->ports, std::vector<std::string>{"p"});
  EXPECT_TRUE(bare->wavelength_um.empty());
  EXPECT_TRUE(bare->s.empty());
}

// The fixture's path(), write() and dir_ name and create files in one directory.
class TouchstoneInstance : public testing::Scratch {
 protected:
  // One touchstone instance m, exposing o1 and o2. The conventions passed include "Engineering"
  // and "PHYSICS", so the convention is matched without regard to case.
  static std::string netlist(const std::string& file, const char* convention = "Engineering") {
    return fmt::format(R"({{"instances": {{"m": {{"kind": "touchstone", "file": "{}", "convention": "{}"}}}},
      "ports": {{"p1": "m.o1", "p2": "m.o2"}}}})",
                       file, convention);
  }
};

TEST_F(TouchstoneInstance, ReproducesTheFixedCircuitItWasWrittenFrom) {
  // A fixed, reciprocal two-port whose S does not change with wavelength.
  const std::string fixed = R"({"instances": {"f": {"kind": "fixed", "ports": ["o1", "o2"],
    "s": [[[0.1, -0.2], [0.6, 0.7]], [[0.6, 0.7], [-0.3, 0.05]]]}}, "ports": {"p1": "f.o1", "p2": "f.o2"}})";
  const std::vector<double> written{1.5, 1.55, 1.6};
  const auto source = circuit_spectrum(fixed, written);
  ASSERT_TRUE(source) << source.error().message();
  ASSERT_TRUE(write_touchstone(path("f.s2p"), *source, "engineering", std::nullopt));
  // Inside the band, at and between the samples: the constant comes back.
  const std::vector<double> at{1.5, 1.52, 1.55, 1.6};
  // 1.52 lies between written samples, and 1.5, 1.55 and 1.6 lie on them.
  const auto read = circuit_spectrum(netlist(path("f.s2p")), at);
  ASSERT_TRUE(read) << read.error().message();
  for (std::size_t k = 0; k < at.size(); ++k)
    for (std::size_t e = 0; e < 4; ++e) EXPECT_NEAR(std::abs(read->s[k * 4 + e] - source->s[e]), 0.0, 1e-15);
  // The other convention conjugates.
  const auto other = circuit_spectrum(netlist(path("f.s2p"), "PHYSICS"), std::vector<double>{1.55});
  ASSERT_TRUE(other);
  // s[1] is row p1, column p2.
  EXPECT_EQ(other->s[1], std::conj(read->s[1]));
}

TEST_F(TouchstoneInstance, WavelengthsRoundToTheNearestNanoMicrometre) {
  // 193414489032258.03 Hz is 1.5500000000000003 um, which rounds to 1.55.
  const double f1 = 193414489032258.03, f2 = 299792458.0 / 1.6e-6;
  ASSERT_EQ(299792458.0 / f1 * 1e6, 1.5500000000000003);
  // RI two-port lines give the frequency, then S11, S21, S12 and S22 as re/im pairs. The higher
  // frequency, at the shorter wavelength, is written second.
  write("r.s2p", fmt::format("# Hz S RI R 50\n{:.17g} 0 0 1 0 1 0 0 0\n{:.17g} 0 0 1 0 1 0 0 0\n", f2, f1));
  const auto m = measured(path("r.s2p"), "physics");
  ASSERT_TRUE(m) << m.error().message();
  // Band edges are rounded wavelengths, so 1.5500000000000003 reads back as exactly 1.55.
  EXPECT_EQ(m->band().first, 1.55);
  EXPECT_EQ(m->band().second, 1.6);
  EXPECT_EQ(m->source(), path("r.s2p"));
  const auto got = circuit_spectrum(netlist(path("r.s2p")), std::vector<double>{1.55, 1.6});
  ASSERT_TRUE(got) << got.error().message();
  // s[2] is row p2, column p1, the written S21 = 1 + 0i, exact after rounding.
  EXPECT_EQ(got->s[2], Complex(1, 0));
}

TEST_F(TouchstoneInstance, ZeroFrequencyIsRefusedAtItsLine) {
  write("dc.s1p", "# GHz S RI R 50\n0 1 0\n1 1 0\n");
  const auto got = circuit_spectrum(netlist(path("dc.s1p")), std::vector<double>{1.55});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "can't read " + path("dc.s1p") + ", line 2: a frequency of 0 has no finite wavelength");
}

TEST_F(TouchstoneInstance, RefusesWhatIsNotARegularFileWithoutBlocking) {
  // A reader that opened the FIFO would wait for a writer, so the test would hang rather than
  // fail.
  ASSERT_EQ(::mkfifo(path("fifo.s2p").c_str(), 0600), 0);
  // A FIFO, a device, a directory and a missing file must each give error::Io carrying the path as
  // given.
  for (const std::string& file : {path("fifo.s2p"), std::string("/dev/null"), dir_.string(), path("none.s2p")}) {
    const auto got = circuit_spectrum(netlist(file), std::vector<double>{1.55});
    ASSERT_FALSE(got) << file;
    const auto* io = got.error().get_if<error::Io>();
    ASSERT_NE(io, nullptr) << got.error().debug();
    EXPECT_EQ(io->path, file);
  }
  // A NUL byte written as a JSON escape never reaches the file system.
  const auto nul = circuit_spectrum(netlist("x\\u0000.s2p"), std::vector<double>{1.55});
  ASSERT_FALSE(nul);
  EXPECT_TRUE(nul.error().is<error::Io>()) << nul.error().debug();
  // The file is read before the convention is looked at.
  const auto both = circuit_spectrum(netlist(path("none.s2p"), "rf"), std::vector<double>{1.55});
  EXPECT_TRUE(both.error().is<error::Io>());
}

}  // namespace
}  // namespace quarnelite::facade::circuit
