// The steps of a build that run on the pool give the bits of the plain serial
// definitions on any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "fdfd/assemble.hpp"
#include "fdfd/krylov/sparse.hpp"
#include "fdfd/solver2d.hpp"
#include "fdfd/stencil.hpp"
#include "numeric/complex_sqrt.hpp"
#include "backend/choice.hpp"
#include "guide_fixture.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

using testing::Guide;

// Every parallel result is compared with the serial definition under each of these thread counts,
// 1 included.
constexpr std::size_t kThreadCounts[] = {1, 2, 3, 8};

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  // Compares raw bytes, so 0.0 and -0.0 differ and equal NaNs match. The empty test keeps memcmp
  // off a possibly null data pointer.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The averaging as defined: value after value in unknown order.
Permittivities averaged_one_by_one(const Grid2d& g, bool h_along_z, const Permittivity2d& eps) {
  Permittivities out;
  const std::array<double, 2> steps{g.dx, g.dy};
  // Maps fractional cell indices to coordinates, so half-cell offsets can be passed as doubles.
  const auto at = [&](double i, double j) { return std::array<double, 2>{g.x0 + i * g.dx, g.y0 + j * g.dy}; };
  // With H along z there are (nx+1)*ny x-face values at (i, j+0.5) and nx*(ny+1) y-face values at
  // (i+0.5, j); otherwise there is one mean per cell centre.
  if (h_along_z) {
    // Each loop runs j outside and i inside, so x varies fastest; this is the order the parallel
    // build must reproduce.
    for (std::size_t j = 0; j < g.ny; ++j)
      for (std::size_t i = 0; i <= g.nx; ++i)
        out.x_faces.push_back(averaged(eps, at(double(i), double(j) + 0.5), steps, 8, Averaging::HarmonicAlongY));
    for (std::size_t j = 0; j <= g.ny; ++j)
      for (std::size_t i = 0; i < g.nx; ++i)
        out.y_faces.push_back(averaged(eps, at(double(i) + 0.5, double(j)), steps, 8, Averaging::HarmonicAlongX));
  } else {
    for (std::size_t j = 0; j < g.ny; ++j)
      for (std::size_t i = 0; i < g.nx; ++i)
        out.cells.push_back(averaged(eps, at(double(i) + 0.5, double(j) + 0.5), steps, 8, Averaging::Mean));
  }
  return out;
}

// A disc and a slanted guide, so that most values mix two permittivities.
Permittivity2d device() {
  return [](double x, double y) {
    const bool disc = std::hypot(x - 2.1, y - 1.3) < 0.7;
    // A band of half-width 0.15 about y = 0.3x + 0.4, slanted so that cell edges cut it at varying
    // offsets.
    const bool guide = std::abs(y - 0.3 * x - 0.4) < 0.15;
    return disc || guide ? 12.0 : 2.25;
  };
}

TEST(ParallelBuild, AveragingMatchesValueByValueOnAnyThreadCount) {
  // Unequal steps and an offset origin keep the faces from lining up with the shapes' edges.
  const Grid2d g{173, 91, 0.031, 0.037, -0.2, 0.1};
  for (bool h : {true, false}) {
    const Permittivities expected = averaged_one_by_one(g, h, device());
    for (std::size_t threads : kThreadCounts) {
      Permittivities got;
      pool::with_threads(threads, [&] { got = averaged_permittivity(g, h, device()); });
      // Vectors of doubles are compared with ==, so equality must be exact, with no tolerance.
      EXPECT_EQ(got.x_faces, expected.x_faces) << threads;
      EXPECT_EQ(got.y_faces, expected.y_faces) << threads;
      EXPECT_EQ(got.cells, expected.cells) << threads;
    }
  }
}

// A grid of several tasks in every parallel pass with PMLs (a scaling that
// isn't trivial), and grids whose operators repeat positions (Bloch axes of
// one and two cells); faces vary from cell to cell.
struct Operator2dCase {
  const char* name;
  Grid2d grid;
  Boundaries2d boundaries;
};

std::vector<Operator2dCase> operator_cases() {
  // walls is a PML of zero cells on each side.
  const AxisBoundary pml{AxisBoundary::Pml{6, 4}}, walls{AxisBoundary::Pml{0, 0}};
  return {
      // Large enough for several tasks of every parallel pass.
      {"PMLs", {151, 97, 0.03, 0.04, 0.1, -0.3}, {pml, {AxisBoundary::Pml{3, 5}}, 1e-8, 3}},
      {"Bloch x, PML y", {23, 31, 0.05, 0.05, 0.0, 0.0}, {{AxisBoundary::Bloch{1.3}}, pml, 1e-6, 2}},
      {"one Bloch column", {1, 17, 0.05, 0.05, 0.0, 0.0}, {{AxisBoundary::Bloch{0.7}}, walls, 1e-8, 3}},
      {"two Bloch rows", {19, 2, 0.05, 0.05, 0.0, 0.0}, {walls, {AxisBoundary::Bloch{-2.1}}, 1e-8, 3}},
  };
}

// For each case and field choice, assemble's triplets are the reference. On each thread count,
// assemble_values fills a Stencil's arrays, which must match the triplets in order and
// Sparse::make's compressed rows bit for bit.
TEST(ParallelBuild, ValuesOnlyAssemblyMatchesTheTriplets) {
  for (const auto& c : operator_cases())
    for (bool h : {true, false}) {
      const Permittivities eps = averaged_one_by_one(c.grid, h, device());
      // 2π / 1.55.
      const double k0 = 6.283185307179586 / 1.55;
      const auto triplets = assemble(c.grid, h, eps.cells, eps.x_faces, eps.y_faces, k0, c.boundaries);
      // Sparse::make sums repeated positions, which the one- and two-cell Bloch cases produce, so
      // compressed must match that summation exactly.
      const auto rows = krylov::Sparse::make(c.grid.cells(), triplets);
      std::vector<Complex> expected;
      for (const auto& t : triplets) expected.push_back(t.value);
      for (std::size_t threads : kThreadCounts) {
        pool::with_threads(threads, [&] {
          const auto stencil = Stencil::make(c.grid, c.boundaries);
          ASSERT_TRUE(stencil->fits(c.grid, c.boundaries));
          // values holds one entry per triplet; compressed holds one per distinct position.
          pool::ComplexBuffer values(stencil->columns().size()), compressed(stencil->compressed_columns().size());
          assemble_values(*stencil, c.grid, h, eps.cells, eps.x_faces, eps.y_faces, k0, c.boundaries, values,
                          compressed);
          EXPECT_TRUE(same_bits(std::vector<Complex>(values.begin(), values.end()), expected)) << c.name << ", " << threads;
          EXPECT_TRUE(same_bits(std::vector<Complex>(compressed.begin(), compressed.end()), rows.values()))
              << c.name << ", " << threads << " threads";
          EXPECT_TRUE(std::ranges::equal(stencil->compressed_starts(), rows.row_starts()));
          EXPECT_TRUE(std::ranges::equal(stencil->compressed_columns(), rows.cols()));
          const Operator op(stencil, values);
          ASSERT_EQ(op.size(), triplets.size());
          std::size_t k = 0;
          // Iterating the Operator must yield the triplets' positions in the same order.
          for (const backend::Triplet& t : op) {
            EXPECT_EQ(t.row, triplets[k].row) << c.name << " " << k;
            EXPECT_EQ(t.column, triplets[k].column) << c.name << " " << k;
            ++k;
          }
          std::vector<Complex> x(c.grid.cells()), by_triplets(c.grid.cells());
          // A deterministic vector whose entries all differ, so a swapped column would change the
          // product.
          for (std::size_t i = 0; i < x.size(); ++i) x[i] = {std::sin(0.37 * double(i)), std::cos(1.1 * double(i))};
          // The reference product adds triplet by triplet in order, and apply must give the same
          // bits.
          for (const auto& t : triplets) by_triplets[t.row] += t.value * x[t.column];
          EXPECT_TRUE(same_bits(op.apply(x), by_triplets)) << c.name << ", " << threads << " threads";
        });
      }
    }
}

// The scaling as first defined: spread depth-first, each pair checked and
// valued from its own row.
std::optional<krylov::Symmetrized> symmetrized_one_by_one(const krylov::Sparse& a) {
  const std::size_t n = a.n();
  const auto modulus = [](Complex z) { return std::hypot(z.real(), z.imag()); };
  // lower_bound needs sorted columns in each row, which Sparse::make provides.
  const auto find = [&](std::size_t row, std::size_t column) -> std::optional<Complex> {
    const auto r = a.row(row);
    const auto at = std::lower_bound(r.columns.begin(), r.columns.end(), column);
    if (at == r.columns.end() || *at != column) return std::nullopt;
    return r.values[static_cast<std::size_t>(at - r.columns.begin())];
  };
  std::vector<Complex> d(n);
  std::vector<bool> scaled(n, false);
  // Each unscaled unknown roots a new connected group with d = 1, spread depth-first from an
  // explicit stack.
  for (std::size_t root = 0; root < n; ++root) {
    if (scaled[root]) continue;
    d[root] = 1.0;
    scaled[root] = true;
    std::vector<std::size_t> stack{root};
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const auto ri = a.row(i);
      for (std::size_t k = 0; k < ri.columns.size(); ++k) {
        const std::size_t v = ri.columns[k];
        if (v == i || scaled[v]) continue;
        const auto back = find(v, i);
        // A neighbour without its transposed entry, or a zero modulus either way, makes the
        // scaling impossible.
        if (!back || modulus(*back) == 0.0 || modulus(ri.values[k]) == 0.0) return std::nullopt;
        // Sets d_v so that d_i a_iv = d_v a_vi on this tree edge; with a_iv = 2, a_vi = 1 and d_i
        // = 1, d_v = 2.
        d[v] = d[i] * ri.values[k] / *back;
        scaled[v] = true;
        stack.push_back(v);
      }
    }
  }
  double largest = 0.0;
  // The largest modulus over the whole matrix; every root has d = 1, so for n > 0 it is at least
  // 1.
  for (const Complex& di : d) largest = modulus(di) > largest ? modulus(di) : largest;
  std::vector<Complex> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The real and imaginary parts are each divided by the real largest, whose bits the parallel
    // path must reproduce.
    d[i] = Complex(d[i].real() / largest, d[i].imag() / largest);
    // s_i squared is d_i, so B = S A S^-1 is symmetric when D A is.
    s[i] = numeric::principal_sqrt(d[i]);
  }
  krylov::Rows rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto ri = a.row(i);
    for (std::size_t k = 0; k < ri.columns.size(); ++k) {
      const std::size_t j = ri.columns[k];
      const Complex a_ij = ri.values[k], a_ji = *find(j, i);
      const Complex t = d[i] * a_ij, t_back = d[j] * a_ji;
      const double scale = std::max(modulus(t), modulus(t_back));
      // The test is relative to each pair, within 1e-12 of the larger side, and covers edges
      // outside the spanning tree, so cycles that fail to close are caught.
      if (modulus(t - t_back) > 1e-12 * scale) return std::nullopt;
      // The two terms agree in exact arithmetic. b_ji is built from the same two terms in swapped
      // order, and IEEE addition commutes, so b_ij and b_ji share their bits.
      rows[i].emplace_back(j, 0.5 * (s[i] * a_ij / s[j] + s[j] * a_ji / s[i]));
    }
  }
  return krylov::Symmetrized{std::move(s), krylov::Sparse::from_rows(std::move(rows))};
}

// Symmetrizes the H-along-z operator, whose cell permittivities are left empty. Only PMLs must
// succeed; the other cases need only agree with the reference on success or refusal.
TEST(ParallelBuild, SymmetrizingMatchesTheDefinitionOnAnyThreadCount) {
  for (const auto& c : operator_cases()) {
    const Permittivities eps = averaged_one_by_one(c.grid, true, device());
    const auto a = krylov::Sparse::make(
        c.grid.cells(), assemble(c.grid, true, {}, eps.x_faces, eps.y_faces, 4.0, c.boundaries));
    const auto expected = symmetrized_one_by_one(a);
    // name is a const char*, so it is compared through string_view rather than by pointer.
    if (c.name == std::string_view("PMLs")) {
      ASSERT_TRUE(expected);
    }
    for (std::size_t threads : kThreadCounts) {
      std::optional<krylov::Symmetrized> got;
      pool::with_threads(threads, [&] { got = a.symmetrized(); });
      ASSERT_EQ(got.has_value(), expected.has_value()) << c.name;
      if (!expected) continue;
      // Compares the scale and the values in both row and column orientation bit for bit.
      EXPECT_TRUE(same_bits(got->scale, expected->scale)) << c.name << ", " << threads << " threads";
      EXPECT_TRUE(same_bits(got->matrix.values(), expected->matrix.values())) << c.name << ", " << threads;
      EXPECT_TRUE(same_bits(got->matrix.col_values(), expected->matrix.col_values())) << c.name << ", " << threads;
    }
  }
}

// A guide large enough for the solves' parallel paths (subtrees and fronts on
// the pool): the S-matrix and the fields of a block of sources are the same
// bits on any thread count, and a block gives what one source at a time does.
TEST(ParallelBuild, SolvesAgreeOnAnyThreadCountAndInABlock) {
  Guide guide;
  // 260 x 200 cells, larger than the fixture's default grid.
  guide.grid = {260, 200, 0.02, 0.02, 0.0, 0.0};
  guide.boundaries = {{AxisBoundary::Pml{12, 12}}, {AxisBoundary::Pml{12, 12}}, 1e-8, 3};
  std::optional<std::vector<std::vector<Complex>>> first_s;
  std::vector<std::vector<Complex>> first_fields;
  for (std::size_t threads : kThreadCounts) {
    pool::with_threads(threads, [&] {
      auto s = Solver2d::new_on(guide.grid, true, guide.eps(), guide.boundaries, backend::Choice::own(), 1.55);
      ASSERT_TRUE(s) << s.error().message();
      std::vector<ports::Port> ports;
      // Ports at columns 20 and 239, each taking the first mode of a full-height window.
      for (auto [column, direction] : {std::pair{20, ports::Direction::Forward}, {239, ports::Direction::Backward}}) {
        auto modes = s->port_modes_within(column, 0, guide.grid.ny, 1);
        ASSERT_TRUE(modes && !modes->empty());
        ports.push_back({modes->front(), direction});
      }
      const auto sm = s->s_matrix(ports);
      ASSERT_TRUE(sm) << sm.error().message();
      std::vector<std::vector<Complex>> sources;
      for (const auto& port : ports) sources.push_back(s->mode_source(port.mode, port.direction));
      // Both sources are solved at once; each column must equal its single solve bit for bit.
      const auto block = s->solve_systems(sources);
      ASSERT_TRUE(block && block->size() == 2);
      std::vector<std::vector<Complex>> fields;
      for (std::size_t k = 0; k < 2; ++k) {
        const auto one = s->solve_system(sources[k]);
        ASSERT_TRUE(one);
        EXPECT_TRUE(same_bits((*block)[k].values, one->values)) << k << ", " << threads << " threads";
        fields.push_back(one->values);
      }
      // The first thread count, 1, records the reference; later counts must match it.
      if (!first_s) {
        first_s = *sm;
        first_fields = fields;
        // For a straight guide the S-matrix entry [1][0] must have modulus within 1e-3 of 1.
        EXPECT_NEAR(std::abs((*sm)[1][0]), 1.0, 1e-3);
        // Leaves only the lambda; the loop moves on to the next thread count.
        return;
      }
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(same_bits((*sm)[i], (*first_s)[i])) << threads << " threads";
        EXPECT_TRUE(same_bits(fields[i], first_fields[i])) << threads << " threads";
      }
    });
  }
}

}  // namespace
}  // namespace quarnelite::fdfd
