#include <gtest/gtest.h>

#include <cmath>

#include "fdtd/kernel/stencil.hpp"
#include "fdtd/simulation.hpp"
#include "helpers.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;

TEST(Stencil, LinksAndFactors) {
  const Grid3d g{4, 3, 1, 0.1, 0.2, 0.5, 0, 0, 0};
  const Simulation s = make(g, uniform(1), {periodic(), wall(), periodic()});
  const auto forward = s.offsets(true), backward = s.offsets(false);
  EXPECT_EQ(forward[0][3], -3);  // periodic x: node 3 wraps to 0
  EXPECT_EQ(backward[0][0], 3);
  EXPECT_EQ(forward[0][1], 1);
  EXPECT_EQ(backward[1][1], -4);
  EXPECT_EQ(forward[1][2], std::nullopt);  // walls: none past either end
  EXPECT_EQ(backward[1][0], std::nullopt);
  EXPECT_EQ(forward[2][0], 0);  // one periodic cell: the node itself
  EXPECT_EQ(backward[2][0], 0);
  EXPECT_EQ(s.h_stencil.links, forward);
  EXPECT_TRUE(s.h_stencil.forward);
  EXPECT_FALSE(s.e_stencil.forward);
  EXPECT_EQ(s.e_stencil.zero_row, std::vector<double>(4, 0.0));
  EXPECT_DOUBLE_EQ(s.e_stencil.factors[1][2], 5.0);
  const Simulation w = make({4, 3, 1, 0.1, 0.2, 0.5, 0, 0, 0}, uniform(1), {periodic(), wall(), wall()});
  EXPECT_EQ(w.offsets(true)[2][0], std::nullopt);
  EXPECT_EQ(w.offsets(false)[2][0], std::nullopt);
}

// One Ez value, factors 1/d, no arrays: Hx changes at its cell and the one
// below in y, Hy at its cell and the one below in x, with opposite signs.
TEST(Stencil, SingleEzMovesFourHValues) {
  const Grid3d g{5, 5, 1, 0.1, 0.1, 1.0, 0, 0, 0};
  Simulation s = make(g, uniform(1), {wall(), wall(), periodic()});
  const std::size_t cell = 2 + 5 * 2;
  s.e[2][cell] = 1;
  kernel::curl_update(5, 5, 1, s.h, s.e, s.h_stencil, nullptr, 0.5);
  // H -= 0.5 curl E: curl_x = dEz/dy, curl_y = -dEz/dx.
  EXPECT_DOUBLE_EQ(s.h[0][cell], 0.5 * 10);
  EXPECT_DOUBLE_EQ(s.h[0][cell - 5], -0.5 * 10);
  EXPECT_DOUBLE_EQ(s.h[1][cell], -0.5 * 10);
  EXPECT_DOUBLE_EQ(s.h[1][cell - 1], 0.5 * 10);
  int changed = 0;
  for (int c = 0; c < 3; ++c)
    for (double v : s.h[c]) changed += v != 0;
  EXPECT_EQ(changed, 4);
}

// H at the last y node of a wall axis sees Ez = Ex = 0 beyond the grid.
TEST(Stencil, MissingNeighbourReadsZero) {
  const Grid3d g{3, 4, 1, 0.1, 0.1, 1.0, 0, 0, 0};
  Simulation s = make(g, uniform(1), {periodic(), wall(), periodic()});
  const std::size_t cell = 1 + 3 * 3;  // j = 3, the last
  s.e[2][cell] = 2;
  kernel::curl_update(3, 4, 1, s.h, s.e, s.h_stencil, nullptr, 1.0);
  EXPECT_DOUBLE_EQ(s.h[0][cell], -(0 - 2) * 10.0);
}

struct Setup {
  const char* name;
  Grid3d grid;
  std::array<Boundary, 3> axes;
};

// Non-uniform medium, scrambled fields, sources: the row-parallel kernel
// under 1, 2 and 8 threads and the reference kernel agree to the bit in E, H
// and every psi.
class Identity : public ::testing::TestWithParam<Setup> {};

TEST_P(Identity, RowParallelEqualsReferenceOnAnyThreadCount) {
  const auto& p = GetParam();
  const fdfd::three::Permittivity eps = [](double x, double y, double z) {
    return 1 + 1.5 * (std::sin(7 * x) * std::cos(5 * y) + std::sin(3 * z) > 0.3) + 0.2 * x;
  };
  const Simulation start = [&] {
    Cpml cpml = job_cpml();
    cpml.kappa = 3;  // exercise the stretched factors as well
    cpml.alpha = 0.05;
    Simulation s = make(p.grid, eps, p.axes, 0.95, cpml);
    scramble(s.e, 1);
    scramble(s.h, 2);
    for (std::size_t i = 0; i < s.slabs.size(); ++i) {
      kernel::Components psi{s.slabs[i].psi, {}, {}};
      scramble(psi, 3 + static_cast<unsigned>(i));
      s.slabs[i].psi = psi[0];
    }
    const auto cell = [&](std::size_t i, std::size_t j, std::size_t k) {
      return std::array<std::size_t, 3>{i % p.grid.nx, j % p.grid.ny, k % p.grid.nz};
    };
    s.sources.push_back({Waveform::Gaussian{*units::Frequency::natural(1.0), 1.0, 2.0}, cell(1, 1, 1), Field::E, 1});
    s.sources.push_back({Waveform::DifferentiatedGaussian{0.5, 1.0}, cell(2, 0, 1), Field::H, 2});
    return s;
  }();
  const auto run = [&](std::size_t threads, bool reference) {
    Simulation s = start;
    s.reference = reference;
    pool::with_threads(threads, [&] {
      for (int i = 0; i < 25; ++i) s.step();
    });
    return s;
  };
  const Simulation reference = run(1, true);
  for (std::size_t threads : {1u, 2u, 8u}) {
    EXPECT_TRUE(same_state(run(threads, false), reference)) << p.name << " with " << threads << " threads";
    EXPECT_TRUE(same_state(run(threads, true), reference)) << p.name << " reference with " << threads << " threads";
  }
  // The fields moved: the comparison is not between two untouched states.
  EXPECT_FALSE(same_state(start, reference));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Identity,
    ::testing::Values(Setup{"cpml everywhere", {13, 11, 9, 0.1, 0.12, 0.08, 0, 0, 0}, {cpml(3, 2), cpml(2, 4), cpml(1, 3)}},
                      Setup{"mixed", {17, 6, 5, 0.05, 0.1, 0.1, 0.3, -1, 2}, {cpml(4, 0), periodic(), wall()}},
                      Setup{"periodic", {8, 7, 6, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), periodic(), periodic()}},
                      Setup{"long rows", {300, 3, 4, 0.02, 0.1, 0.1, 0, 0, 0}, {cpml(20, 20), periodic(), cpml(1, 1)}},
                      Setup{"one-cell axes", {1, 9, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), cpml(2, 2), periodic()}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ' || ch == '-') ch = '_';
      return name;
    });

}  // namespace
}  // namespace quarnelite::fdtd
