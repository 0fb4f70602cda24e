/*
 * Checks that compiled circuits solve correctly. Random netlists are built from contractive
 * instance matrices and compared against a dense elimination of the same ports, as flat, nested,
 * sparse-pattern and ring circuits. RandomCircuit numbers every instance port globally through
 * offsets. It pairs a shuffled set of ports into connections and exposes the rest, and
 * flat_netlist turns that description into a Netlist. Further tests pin down behaviour one solve
 * at a time. Matrices kept per thread are reused only for the same circuit and values. Spectra are
 * bit-identical across thread counts with at most one symbolic analysis. Solves also cover
 * exposure order, parameter naming and defaults, and the errors reported for dangling ports, wrong
 * sizes and lossless resonances.
 */
#include "circuit/solve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "circuit/fixed.hpp"
#include "circuit/spectrum.hpp"
#include "numeric/eigen.hpp"
#include "pool/pool.hpp"
#include "stub.hpp"

namespace quarnelite::circuit::solve {
namespace {

using netlist::Netlist;
using testing::Stub;
using testing::um;
using C = std::complex<double>;
using Dense = Eigen::MatrixXcd;

// An instance of a random circuit: a contractive S-matrix (so every closed
// loop is damped and the system is regular) turned by a phase parameter.
struct RandomInstance {
  // The name the instance gets in the netlist, "i" followed by its position.
  std::string name;
  // The unturned matrix; the phase and wavelength factor are applied by phased and by
  // dense_oracle.
  Dense s;
};

// Copies entry by entry, so the result has the same n and values.
SMatrix to_smatrix(const Dense& d) {
  return SMatrix::from_fn(std::size_t(d.rows()), [&](std::size_t i, std::size_t j) { return d(long(i), long(j)); });
}

// Ports are named o1..on to match port_text. The single parameter "phase" (rad, -10 to 10) and the
// wavelength turn the whole matrix by e^{i(phase + 1/wavelength)}.
std::shared_ptr<Stub> phased(const Dense& s) {
  const std::size_t n = std::size_t(s.rows());
  std::vector<std::string> names;
  for (std::size_t p = 0; p < n; ++p) names.push_back("o" + std::to_string(p + 1));
  return std::make_shared<Stub>(ports(names), std::vector<Parameter>{{"phase", "rad", 0.0, -10.0, 10.0}},
                                [s](std::span<const double> v, units::Wavelength w) -> Result<SMatrix> {
                                  // The 1/wavelength term makes every instance
                                  // wavelength-dependent, which the kept-matrix test relies on.
                                  // The unit-magnitude factor keeps the matrix contractive.
                                  const C turn = std::polar(1.0, v[0] + 1.0 / w.value());
                                  Dense t = s * turn;
                                  return to_smatrix(t);
                                });
}

struct RandomCircuit {
  std::vector<RandomInstance> instances;
  // offsets[i] is the global number of instance i's first port.
  std::vector<std::size_t> offsets;
  // Each pair is one connection; every global port is in at most one pair or in external.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // global ports
  // External ports in exposure order, which is also the circuit's row order.
  std::vector<std::size_t> external;                       // global ports
  std::vector<double> phases;
  std::size_t ports = 0;

  std::string port_text(std::size_t g) const {
    // Finds the instance owning global port g. With offsets {0, 3, 5} and g = 4, upper_bound stops
    // at 5 (index 2), so the instance is 1 and the port is 4 - 3 + 1, o2.
    const auto i = std::size_t(std::upper_bound(offsets.begin(), offsets.end(), g) - offsets.begin()) - 1;
    return instances[i].name + ".o" + std::to_string(g - offsets[i] + 1);
  }
};

RandomCircuit random_circuit(std::mt19937& rng, std::size_t count) {
  RandomCircuit rc;
  std::normal_distribution<double> gauss;
  std::uniform_int_distribution<int> port_count(1, 4);
  std::uniform_real_distribution<double> phase(-3, 3);
  for (std::size_t i = 0; i < count; ++i) {
    const int n = port_count(rng);
    Dense s(n, n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) s(r, c) = C(gauss(rng), gauss(rng));
    // Dividing by the largest singular value gives the matrix norm 0.95 < 1, so every loop loses
    // power and I - S_ii G stays invertible.
    const double norm = Eigen::JacobiSVD<Dense>(s).singularValues()(0);
    s *= 0.95 / norm;
    rc.offsets.push_back(rc.ports);
    rc.ports += std::size_t(n);
    rc.instances.push_back({"i" + std::to_string(i), s});
    rc.phases.push_back(phase(rng));
  }
  std::vector<std::size_t> order(rc.ports);
  for (std::size_t g = 0; g < rc.ports; ++g) order[g] = g;
  // Shuffled global ports: the first e become external and the rest are paired in order.
  std::shuffle(order.begin(), order.end(), rng);
  // Between 1 and min(6, ports) external ports.
  std::size_t e = 1 + rng() % std::min<std::size_t>(6, rc.ports);
  // The ports left for pairing must be even; with 7 ports and e = 2, e becomes 3, leaving 4 ports
  // for 2 pairs.
  if ((rc.ports - e) % 2) ++e;
  if (e > rc.ports) e -= 2;
  rc.external.assign(order.begin(), order.begin() + long(e));
  // Consecutive shuffled ports are connected, so connections can join two ports of one instance.
  for (std::size_t k = e; k + 1 < rc.ports; k += 2) rc.pairs.emplace_back(order[k], order[k + 1]);
  return rc;
}

// The circuit's S-matrix by eliminating the connected ports densely:
// S = S_ee + S_ei G (I - S_ii G)^-1 S_ie, G pairing the connected ports.
Dense dense_oracle(const RandomCircuit& rc, double wavelength) {
  // Places every instance's turned matrix on the diagonal of one matrix over all global ports.
  const long n = long(rc.ports);
  Dense block = Dense::Zero(n, n);
  for (std::size_t i = 0; i < rc.instances.size(); ++i) {
    const Dense& s = rc.instances[i].s;
    const long o = long(rc.offsets[i]);
    block.block(o, o, s.rows(), s.cols()) = s * std::polar(1.0, rc.phases[i] + 1.0 / wavelength);
  }
  // Internal ports are listed pair by pair, so partners sit at positions 2k and 2k + 1.
  std::vector<std::size_t> internal;
  for (const auto& [a, b] : rc.pairs) {
    internal.push_back(a);
    internal.push_back(b);
  }
  const long ni = long(internal.size());
  Dense gamma = Dense::Zero(ni, ni);
  // G swaps each pair of partners: what leaves one port enters its partner.
  for (long k = 0; k < ni; k += 2) gamma(k, k + 1) = gamma(k + 1, k) = 1.0;
  auto pick = [&](const std::vector<std::size_t>& rows, const std::vector<std::size_t>& cols) {
    Dense m(long(rows.size()), long(cols.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < cols.size(); ++c) m(long(r), long(c)) = block(long(rows[r]), long(cols[c]));
    return m;
  };
  const Dense see = pick(rc.external, rc.external);
  // With no connections the result is just the external block.
  if (ni == 0) return see;
  const Dense sei = pick(rc.external, internal), sii = pick(internal, internal), sie = pick(internal, rc.external);
  const Dense loop = Dense::Identity(ni, ni) - sii * gamma;
  // Solves (I - S_ii G) X = S_ie by LU rather than forming the inverse.
  return see + sei * gamma * loop.partialPivLu().solve(sie);
}

// Exposes rc.external[e] as "e<e>" in order, so circuit port k matches oracle row k.
Netlist flat_netlist(const RandomCircuit& rc) {
  Netlist n;
  for (std::size_t i = 0; i < rc.instances.size(); ++i) {
    EXPECT_TRUE(n.add(rc.instances[i].name, phased(rc.instances[i].s)));
    EXPECT_TRUE(n.set(rc.instances[i].name, "phase", rc.phases[i]));
  }
  for (const auto& [a, b] : rc.pairs) EXPECT_TRUE(n.connect(rc.port_text(a), rc.port_text(b)));
  for (std::size_t e = 0; e < rc.external.size(); ++e)
    EXPECT_TRUE(n.expose("e" + std::to_string(e), rc.port_text(rc.external[e])));
  return n;
}

// The largest entry-wise distance; a size mismatch is reported as a test failure.
double max_difference(const SMatrix& s, const Dense& d) {
  EXPECT_EQ(long(s.n()), d.rows());
  double worst = 0;
  for (std::size_t i = 0; i < s.n(); ++i)
    for (std::size_t j = 0; j < s.n(); ++j) worst = std::max(worst, std::abs(s(i, j) - d(long(i), long(j))));
  return worst;
}

TEST(Circuit, MatchesADenseEliminationOnRandomNetlists) {
  std::mt19937 rng(20261213);
  // The generator keeps advancing, so the three runs of 50 are different circuits.
  for (std::size_t count : {1, 2, 3, 5, 8, 13, 21, 34, 50, 50, 50}) {
    const RandomCircuit rc = random_circuit(rng, count);
    const Netlist n = flat_netlist(rc);
    const auto circuit = n.compile();
    ASSERT_TRUE(circuit) << circuit.error().message();
    for (double w : {1.31, 1.55}) {
      const auto s = circuit->s_matrix(circuit->values(), um(w));
      ASSERT_TRUE(s) << s.error().message();
      EXPECT_LT(max_difference(*s, dense_oracle(rc, w)), 1e-12) << count << " instances at " << w;
    }
  }
}

// Models that leave entries empty, and say so or not: a claimed zero that
// holds a value must not be lost (the full pattern then solves).
TEST(Circuit, SparseModelsMatchTheDenseEliminationWhateverTheirPatternClaims) {
  std::mt19937 rng(7);
  std::bernoulli_distribution empty(0.5);
  for (const bool honest : {true, false})
    for (int trial = 0; trial < 20; ++trial) {
      RandomCircuit rc = random_circuit(rng, 3 + std::size_t(trial) % 6);
      Netlist n;
      for (std::size_t i = 0; i < rc.instances.size(); ++i) {
        // A reference into rc, so the zeroed entries also reach dense_oracle.
        Dense& s = rc.instances[i].s;
        std::vector<bool> claim(std::size_t(s.size()), true);
        for (long r = 0; r < s.rows(); ++r)
          for (long c = 0; c < s.cols(); ++c)
            if (empty(rng)) {
              // The pattern is row-major: index r * cols + c.
              claim[std::size_t(r * s.cols() + c)] = false;
              if (honest) s(r, c) = 0.0;
            }
        auto stub = phased(s);
        stub->pattern = claim;
        ASSERT_TRUE(n.add(rc.instances[i].name, stub));
        ASSERT_TRUE(n.set(rc.instances[i].name, "phase", rc.phases[i]));
      }
      for (const auto& [a, b] : rc.pairs) ASSERT_TRUE(n.connect(rc.port_text(a), rc.port_text(b)));
      for (std::size_t e = 0; e < rc.external.size(); ++e)
        ASSERT_TRUE(n.expose("e" + std::to_string(e), rc.port_text(rc.external[e])));
      const auto circuit = n.compile();
      ASSERT_TRUE(circuit);
      for (const double w : {1.3, 1.55}) {
        const auto got = circuit->s_matrix(circuit->values(), um(w));
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_LT(max_difference(*got, dense_oracle(rc, w)), 1e-12) << "honest " << honest << ", trial " << trial;
      }
    }
}

// A circuit keeps a wavelength-independent instance's matrix from one
// solve to the next on a thread: only while the same circuit solves at the
// same values.
TEST(Circuit, KeptMatricesFollowTheValuesAndTheCircuit) {
  std::mt19937 rng(11);
  const RandomCircuit rc = random_circuit(rng, 6), other = random_circuit(rng, 5);
  Netlist n = flat_netlist(rc);
  Netlist fresh = flat_netlist(rc);
  for (const netlist::Instance& inst : n.instances())
    std::const_pointer_cast<Stub>(std::static_pointer_cast<const Stub>(inst.component))->independent = true;
  // Each stub turns with 1/wavelength too: claiming otherwise, a kept
  // matrix would show in the results; the phases alone are honest.
  const auto kept = n.compile(), plain = fresh.compile(), unrelated = flat_netlist(other).compile();
  ASSERT_TRUE(kept && plain && unrelated);
  // A copy, so the values can be changed between solves.
  std::vector<double> values(kept->values().begin(), kept->values().end());
  const auto expect_kept_from = [&](double first, double then) {
    const auto a = kept->solve(values, um(first)), b = kept->solve(values, um(then));
    ASSERT_TRUE(a && b);
    // Exact equality means the 1.55 solve reused the matrices evaluated at 1.3.
    EXPECT_EQ(*b, *a);  // the matrices of the first wavelength, kept
  };
  expect_kept_from(1.3, 1.55);
  // New values: evaluated again, then kept at the new values.
  values[0] += 0.5;
  const auto changed = kept->solve(values, um(1.3));
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, *plain->solve(values, um(1.3)));
  // Another circuit on the thread in between: evaluated again.
  ASSERT_TRUE(kept->solve(values, um(1.55)));
  // Solving another circuit on the same thread in between means kept's next solve evaluates again.
  ASSERT_TRUE(unrelated->solve(unrelated->values(), um(1.55)));
  // Equal to the plain circuit at 1.4, so the matrices kept at 1.55 were not reused.
  EXPECT_EQ(*kept->solve(values, um(1.4)), *plain->solve(values, um(1.4)));
}

TEST(Circuit, NestedCircuitEqualsTheFlatOne) {
  std::mt19937 rng(7);
  for (std::size_t count : {4, 12, 40}) {
    const RandomCircuit rc = random_circuit(rng, count);
    // The first half of the instances go into the subcircuit; a global port belongs to it when it
    // is below the first port of instance inner.
    const std::size_t inner = count / 2;  // instances [0, inner) go into the subcircuit
    const auto in_sub = [&](std::size_t g) { return g < rc.offsets[inner]; };
    const auto sub_port = [&](std::size_t g) { return "p" + std::to_string(g); };
    Netlist sub;
    for (std::size_t i = 0; i < inner; ++i) {
      ASSERT_TRUE(sub.add(rc.instances[i].name, phased(rc.instances[i].s)));
      ASSERT_TRUE(sub.set(rc.instances[i].name, "phase", rc.phases[i]));
    }
    Netlist top;
    for (const auto& [a, b] : rc.pairs) {
      if (in_sub(a) && in_sub(b)) {
        ASSERT_TRUE(sub.connect(rc.port_text(a), rc.port_text(b)));
      }
      // A pair crossing the boundary exposes its subcircuit end as "p<g>", to be connected in the
      // top netlist.
      for (std::size_t g : {a, b}) {
        if (in_sub(g) && !(in_sub(a) && in_sub(b))) {
          ASSERT_TRUE(sub.expose(sub_port(g), rc.port_text(g)));
        }
      }
    }
    // External ports inside the subcircuit must be exposed too, to reach the top level.
    for (std::size_t g : rc.external) {
      if (in_sub(g)) {
        ASSERT_TRUE(sub.expose(sub_port(g), rc.port_text(g)));
      }
    }
    const auto compiled = sub.compile();
    ASSERT_TRUE(compiled) << compiled.error().message();
    // The compiled subcircuit is added as an ordinary component.
    ASSERT_TRUE(top.add("sub", std::make_shared<Circuit>(*compiled)));
    for (std::size_t i = inner; i < count; ++i) {
      ASSERT_TRUE(top.add(rc.instances[i].name, phased(rc.instances[i].s)));
      ASSERT_TRUE(top.set(rc.instances[i].name, "phase", rc.phases[i]));
    }
    const auto text = [&](std::size_t g) { return in_sub(g) ? "sub." + sub_port(g) : rc.port_text(g); };
    for (const auto& [a, b] : rc.pairs) {
      if (!(in_sub(a) && in_sub(b))) {
        ASSERT_TRUE(top.connect(text(a), text(b)));
      }
    }
    for (std::size_t e = 0; e < rc.external.size(); ++e)
      ASSERT_TRUE(top.expose("e" + std::to_string(e), text(rc.external[e])));
    const auto nested = top.compile();
    ASSERT_TRUE(nested) << nested.error().message();
    // A nested circuit's parameters are named by their path: subcircuit instance, inner instance,
    // parameter.
    EXPECT_EQ(nested->parameters()[0].name, "sub.i0.phase");
    const auto flat = flat_netlist(rc).compile();
    const auto s_nested = nested->s_matrix(nested->values(), um(1.55));
    const auto s_flat = flat->s_matrix(flat->values(), um(1.55));
    ASSERT_TRUE(s_nested && s_flat);
    EXPECT_LT(max_difference(*s_nested, dense_oracle(rc, 1.55)), 1e-12);
    // Both circuits expose the same "e<k>" ports in the same order, so their values can be
    // compared position by position.
    double worst = 0;
    for (std::size_t k = 0; k < s_flat->values().size(); ++k)
      worst = std::max(worst, std::abs(s_flat->values()[k] - s_nested->values()[k]));
    EXPECT_LT(worst, 1e-12) << count;
  }
}

// A ring of four-port couplers: through ports chained around a closed loop.
TEST(Circuit, RingOfCouplersMatchesTheDenseElimination) {
  const std::size_t k = 16;
  RandomCircuit rc;
  // t² + κ² = 1 is lossless; the 0.99 factor below keeps the ring damped.
  const double t = 0.8, kappa = 0.6;  // lossless coupler, scaled to stay damped
  Dense s = Dense::Zero(4, 4);
  s(0, 2) = s(2, 0) = s(1, 3) = s(3, 1) = 0.99 * t;
  // Cross coupling carries the factor i, through coupling is real.
  s(0, 3) = s(3, 0) = s(1, 2) = s(2, 1) = C(0, 0.99 * kappa);
  for (std::size_t i = 0; i < k; ++i) {
    rc.offsets.push_back(rc.ports);
    rc.ports += 4;
    rc.instances.push_back({"c" + std::to_string(i), s});
    rc.phases.push_back(0.1 * double(i));
  }
  // Port 2 (o3) of coupler i feeds port 0 (o1) of coupler i+1, around the ring;
  // ports o2 and o4 are the bus, exposed.
  for (std::size_t i = 0; i < k; ++i) rc.pairs.emplace_back(4 * i + 2, 4 * ((i + 1) % k));
  // Each coupler exposes o2 and o4, 32 external ports in all.
  for (std::size_t i = 0; i < k; ++i) {
    rc.external.push_back(4 * i + 1);
    rc.external.push_back(4 * i + 3);
  }
  const auto circuit = flat_netlist(rc).compile();
  ASSERT_TRUE(circuit);
  const auto got = circuit->s_matrix(circuit->values(), um(1.55));
  ASSERT_TRUE(got);
  EXPECT_LT(max_difference(*got, dense_oracle(rc, 1.55)), 1e-12);
}

TEST(Circuit, SpectraAreBitIdenticalOnOneAndEightThreadsAndAnalysedAtMostOnce) {
  std::mt19937 rng(99);
  const RandomCircuit rc = random_circuit(rng, 30);
  // symbolic_analyses counts sparse symbolic analyses; the difference after compile and both
  // spectra may be at most 1.
  const auto before = symbolic_analyses();
  const auto circuit = flat_netlist(rc).compile();
  ASSERT_TRUE(circuit);
  std::vector<units::Wavelength> w;
  for (int i = 0; i < 64; ++i) w.push_back(um(1.5 + 0.001 * i));
  std::optional<Spectrum> one, eight;
  pool::with_threads(1, [&] { one = *Spectrum::of(*circuit, w, circuit->values()); });
  pool::with_threads(8, [&] { eight = *Spectrum::of(*circuit, w, circuit->values()); });
  EXPECT_LE(symbolic_analyses() - before, 1u);
  EXPECT_EQ(one->matrices, eight->matrices);
  EXPECT_EQ(one->wavelengths, w);
  // Every ninth wavelength is checked against the oracle; the others are covered by the thread
  // comparison.
  for (std::size_t k = 0; k < w.size(); k += 9)
    EXPECT_LT(max_difference(one->matrices[k], dense_oracle(rc, w[k].value())), 1e-12);
}

ComponentPtr two_port(C t, C r = 0) {
  // Symmetric: r on the diagonal and t between the two ports.
  return Stub::constant({"o1", "o2"}, *SMatrix::from_rows({{r, t}, {t, r}}));
}

// The circuit's ports follow the order of the expose calls, not the instance's port order, so out
// (w.o2) is row 0.
TEST(Circuit, SingleInstanceGivesBackItsMatrixInExposureOrder) {
  Netlist n;
  auto s = *SMatrix::from_rows({{C(0.1, 0.2), C(0.3, -0.4)}, {C(0.5, 0.6), C(-0.7, 0.05)}});
  ASSERT_TRUE(n.add("w", Stub::constant({"o1", "o2"}, s)));
  ASSERT_TRUE(n.expose("out", "w.o2"));
  ASSERT_TRUE(n.expose("in", "w.o1"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ports()[0].name, "out");
  EXPECT_EQ(c->ports()[1].name, "in");
  const auto got = *c->s_matrix({}, um(1.55));
  // Row and column 0 are w's port 1, so got(0, 1) is s(1, 0).
  EXPECT_EQ(got(0, 0), s(1, 1));
  EXPECT_EQ(got(0, 1), s(1, 0));
  EXPECT_EQ(got(1, 0), s(0, 1));
  EXPECT_EQ(got(1, 1), s(0, 0));
  EXPECT_EQ(c->kind(), "circuit");
  EXPECT_EQ(c->provenance().source, "a circuit of 1 instances, solved as one sparse system");
}

// Connecting two ports of one instance gives that instance's column entries, including a diagonal
// one.
TEST(Circuit, LoopBackPutsTheDiagonalIntoTheBlock) {
  Netlist n;
  ASSERT_TRUE(n.add("c", Stub::constant({"a", "b", "c"}, SMatrix::zeros(3))));
  ASSERT_TRUE(n.connect("c.a", "c.b"));
  ASSERT_TRUE(n.expose("x", "c.c"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  // Column 0 (partner port 1 of instance 0): rows 0..2 as blocks, the
  // diagonal in row 0; no `One` item.
  std::vector<Item> column0;
  for (const Item& it : c->entries())
    if (it.column == 0) column0.push_back(it);
  // The test expects three items in column 0, rows 0 to 2, all from instance port 1, with only row
  // 0 flagged diagonal and none marked one.
  ASSERT_EQ(column0.size(), 3u);
  for (std::size_t q = 0; q < 3; ++q) {
    EXPECT_FALSE(column0[q].entry.one);
    EXPECT_EQ(column0[q].row, q);
    EXPECT_EQ(column0[q].entry.p, 1u);
    EXPECT_EQ(column0[q].entry.diagonal, q == 0);
  }
}

TEST(Circuit, DanglingPortsAndCountsAreRefused) {
  Netlist n;
  ASSERT_TRUE(n.add("a", two_port(1)));
  ASSERT_TRUE(n.add("b", two_port(1)));
  ASSERT_TRUE(n.connect("a.o2", "b.o1"));
  auto c = n.compile();
  ASSERT_FALSE(c);
  // compile refuses with the first entry of problems().
  EXPECT_EQ(c.error().message(), "invalid netlist: a.o1 is neither connected nor exposed");
  ASSERT_TRUE(n.expose("in", "a.o1"));
  ASSERT_TRUE(n.expose("out", "b.o2"));
  c = n.compile();
  ASSERT_TRUE(c);
  const std::vector<double> one = {1.0};
  const auto s = c->s_matrix(one, um(1.55));
  ASSERT_FALSE(s);
  // The value count is checked at solve time against the circuit's own parameters, here none.
  EXPECT_EQ(s.error().message(), "invalid circuit: has 0 parameters, got 1 values");
}

TEST(Circuit, ParametersAreNamedAfterInstancesAndFrozenAtCompile) {
  const auto with_length = [] {
    return std::make_shared<Stub>(ports(std::vector<std::string>{"o1", "o2"}),
                                  std::vector<Parameter>{{"length", "um", 5.0, 0.0, 100.0}},
                                  [](std::span<const double> v, units::Wavelength w) -> Result<SMatrix> {
                                    const C t = std::polar(1.0, 2 * M_PI * 2.4 * v[0] / w.value());
                                    return SMatrix::from_rows({{0, t}, {t, 0}});
                                  });
  };
  Netlist n;
  ASSERT_TRUE(n.add("a", with_length()));
  ASSERT_TRUE(n.add("b", with_length()));
  ASSERT_TRUE(n.set("b", "length", 7.25));
  ASSERT_TRUE(n.connect("a.o2", "b.o1"));
  ASSERT_TRUE(n.expose("in", "a.o1"));
  ASSERT_TRUE(n.expose("out", "b.o2"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  // Changing the netlist after compile leaves the circuit untouched: its defaults remain 5 and
  // 7.25.
  ASSERT_TRUE(n.set("a", "length", 50));
  ASSERT_EQ(c->parameters().size(), 2u);
  // Parameters are named instance.parameter, in instance order.
  EXPECT_EQ(c->parameters()[0].name, "a.length");
  EXPECT_EQ(c->parameters()[1].name, "b.length");
  EXPECT_EQ(c->parameters()[1].unit, "um");
  EXPECT_EQ(c->defaults(), (std::vector<double>{5.0, 7.25}));
  const auto s = *c->s_matrix(c->defaults(), um(1.55));
  // The two sections are cascaded, so the transmission is the product of both phase factors.
  const C expected = std::polar(1.0, 2 * M_PI * 2.4 * 5.0 / 1.55) * std::polar(1.0, 2 * M_PI * 2.4 * 7.25 / 1.55);
  EXPECT_LT(std::abs(s(1, 0) - expected), 1e-14);
  const std::vector<double> short_values = {5.0};
  const auto bad = c->s_matrix(short_values, um(1.55));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid circuit: has 2 parameters, got 1 values");
}

TEST(Circuit, WithoutExternalPortsGivesAnEmptyMatrixButStillEvaluatesInstances) {
  Netlist n;
  auto failing = std::make_shared<Stub>(ports(std::vector<std::string>{"o1", "o2"}), std::vector<Parameter>{},
                                        [](std::span<const double>, units::Wavelength w) -> Result<SMatrix> {
                                          if (w.value() > 2) return error::invalid("stub", "too long");
                                          return SMatrix::zeros(2);
                                        });
  ASSERT_TRUE(n.add("a", failing));
  ASSERT_TRUE(n.connect("a.o1", "a.o2"));
  const auto c = n.compile();
  ASSERT_TRUE(c);
  // No external ports give a 0 x 0 matrix.
  EXPECT_EQ(c->s_matrix({}, um(1.55))->n(), 0u);
  // The instances are still evaluated, so the stub's failure beyond 2 um is reported.
  EXPECT_EQ(c->s_matrix({}, um(2.5)).error().message(), "invalid stub: too long");
  // An empty netlist compiles to a circuit without ports.
  const auto empty = Netlist().compile();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->s_matrix({}, um(1.55))->n(), 0u);
  EXPECT_EQ(empty->provenance().fidelity, Fidelity::Analytic);
}

TEST(Circuit, WrongSizeAndSingularSystemsAreReported) {
  Netlist n;
  ASSERT_TRUE(n.add("odd", Stub::constant({"o1", "o2"}, SMatrix::zeros(3))));
  ASSERT_TRUE(n.expose("in", "odd.o1"));
  ASSERT_TRUE(n.expose("out", "odd.o2"));
  auto c = n.compile();
  ASSERT_TRUE(c);
  auto s = c->s_matrix({}, um(1.55));
  ASSERT_FALSE(s);
  // Compile accepts the instance; its 3 x 3 matrix against 2 ports is found only when it is
  // evaluated.
  EXPECT_EQ(s.error().message(), "invalid netlist: odd has 2 ports but returned a 3 x 3 S-matrix");

  // A lossless mirror loop: two perfect reflectors facing each other through
  // a unit-transmission section make I - S singular.
  Netlist m;
  // m1 and loop both transmit fully, and wired both ways they form a loop with no loss.
  ASSERT_TRUE(m.add("m1", Stub::constant({"o1", "o2"}, *SMatrix::from_rows({{0, 1}, {1, 0}}))));
  ASSERT_TRUE(m.add("loop", Stub::constant({"o1", "o2"}, *SMatrix::from_rows({{0, 1}, {1, 0}}))));
  ASSERT_TRUE(m.add("tap", Stub::constant({"o1"}, SMatrix::zeros(1))));
  ASSERT_TRUE(m.connect("m1.o1", "loop.o2"));
  ASSERT_TRUE(m.connect("m1.o2", "loop.o1"));
  ASSERT_TRUE(m.expose("x", "tap.o1"));
  c = m.compile();
  ASSERT_TRUE(c);
  s = c->s_matrix({}, um(1.55));
  // tap is decoupled from the loop, yet the whole system is singular.
  ASSERT_FALSE(s);  // the resonant loop makes the whole system singular, even though the tap is decoupled
  EXPECT_EQ(s.error().message(), "invalid circuit: its system is singular at 1.55 um: a lossless resonance");
  Netlist r;
  // One instance coupling o1 and o2 fully, looped back on itself, is resonant as well.
  ASSERT_TRUE(r.add("loop", Stub::constant({"o1", "o2", "o3"},
                                           *SMatrix::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}))));
  ASSERT_TRUE(r.connect("loop.o1", "loop.o2"));
  ASSERT_TRUE(r.expose("x", "loop.o3"));
  c = r.compile();
  ASSERT_TRUE(c);
  s = c->s_matrix({}, um(1.55));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "invalid circuit: its system is singular at 1.55 um: a lossless resonance");
}

// With Measured and Compact instances the circuit's fidelity is Compact; it is reciprocal only
// while every instance is.
TEST(Circuit, ProvenanceAndReciprocityFollowTheInstances) {
  Netlist n;
  const std::vector<std::string> names = {"o1"};
  auto make = [&](Fidelity f, bool reciprocal) {
    return std::make_shared<Stub>(
        ports(names), std::vector<Parameter>{},
        [](std::span<const double>, units::Wavelength) -> Result<SMatrix> { return SMatrix::zeros(1); }, "stub", f,
        reciprocal);
  };
  ASSERT_TRUE(n.add("a", make(Fidelity::Measured, true)));
  ASSERT_TRUE(n.add("b", make(Fidelity::Compact, true)));
  ASSERT_TRUE(n.connect("a.o1", "b.o1"));
  auto c = n.compile();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->provenance().fidelity, Fidelity::Compact);
  EXPECT_TRUE(c->reciprocal());
  ASSERT_TRUE(n.add("d", make(Fidelity::Measured, false)));
  ASSERT_TRUE(n.expose("x", "d.o1"));
  c = n.compile();
  // Adding the non-reciprocal d makes the recompiled circuit non-reciprocal.
  EXPECT_FALSE(c->reciprocal());
}

}  // namespace
}  // namespace quarnelite::circuit::solve
