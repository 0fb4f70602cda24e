#include "fdfd/three/averaging.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "pool/pool.hpp"

namespace quarnelite::fdfd::three {
namespace {

constexpr std::array<double, 3> steps{0.1, 0.2, 0.3};
constexpr std::array<double, 3> point{1.0, 2.0, 3.0};

TEST(Averaged, UniformPermittivityIsKept) {
  const Permittivity uniform = [](double, double, double) { return 2.25; };
  for (Axis c : {Axis::X, Axis::Y, Axis::Z}) {
    const auto eps = averaged(uniform, point, steps, c, 8);
    EXPECT_NEAR(eps.real(), 2.25, 4 * 2.25 * 0x1p-52);
    EXPECT_EQ(eps.imag(), 0.0);
  }
}

// An interface through the point: normal to the component, every line sees
// 4 + 4 samples (harmonic mean); normal to another axis, half the lines see
// each side (arithmetic mean).
TEST(Averaged, InterfaceGivesHarmonicAlongAndArithmeticAcross) {
  const double e1 = 1.0, e2 = 12.0;
  for (std::size_t normal = 0; normal < 3; ++normal) {
    const Permittivity step = [&](double x, double y, double z) {
      const double p[3] = {x, y, z};
      return p[normal] < point[normal] ? e1 : e2;
    };
    for (Axis c : {Axis::X, Axis::Y, Axis::Z}) {
      const double expected = index(c) == normal ? 2 / (1 / e1 + 1 / e2) : (e1 + e2) / 2;
      EXPECT_NEAR(averaged(step, point, steps, c, 8).real(), expected, 1e-14 * expected) << normal << " " << index(c);
    }
  }
}

TEST(Averaged, SamplesSitOnTheSubGridCentres) {
  std::vector<double> xs;
  const Permittivity record = [&](double x, double, double) {
    xs.push_back(x);
    return 1.0;
  };
  averaged(record, point, steps, Axis::X, 8);
  ASSERT_EQ(xs.size(), 512u);
  // The first line runs along x: from -7/16 to +7/16 of a step.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xs[i], 1.0 + (2 * i - 7) / 16.0 * 0.1, 1e-15);
  EXPECT_NEAR(xs[3], 1.0 - 0.1 / 16, 1e-15);
}

// A layer one sixteenth of a cell thick along x: one sample of each x line.
TEST(Averaged, ThinLayerAgainstDirectFormula) {
  const Permittivity layer = [](double x, double, double) { return std::abs(x - 1.0 - 0.1 * 5 / 16) < 0.1 / 32 ? 4.0 : 1.0; };
  EXPECT_NEAR(averaged(layer, point, steps, Axis::X, 8).real(), 8 / (7 + 0.25), 1e-15);
  EXPECT_NEAR(averaged(layer, point, steps, Axis::Y, 8).real(), (7 + 4) / 8.0, 1e-15);
}

TEST(Averaged, ZeroOrNonFinitePermittivityGivesNaN) {
  for (double bad : {0.0, -0.0, std::nan(""), double(INFINITY)}) {
    const Permittivity f = [&](double x, double, double) { return x > 1.04 ? bad : 2.0; };
    EXPECT_TRUE(std::isnan(averaged(f, point, steps, Axis::Y, 8).real())) << bad;
  }
  // Reciprocals that cancel along a line.
  const Permittivity cancel = [](double x, double, double) { return x < 1.0 ? 2.0 : -2.0; };
  EXPECT_TRUE(std::isnan(averaged(cancel, point, steps, Axis::X, 8).real()));
}

// The point-by-point average of every component at its Yee points.
std::array<std::vector<double>, 3> point_by_point(const Permittivity& f, const Grid3d& g) {
  std::array<std::vector<double>, 3> eps;
  const std::array<double, 3> d{g.dx, g.dy, g.dz};
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t k = 0; k < g.nz; ++k)
      for (std::size_t j = 0; j < g.ny; ++j)
        for (std::size_t i = 0; i < g.nx; ++i) {
          std::array<double, 3> p{g.x0 + static_cast<double>(i) * g.dx, g.y0 + static_cast<double>(j) * g.dy,
                                  g.z0 + static_cast<double>(k) * g.dz};
          p[c] += 0.5 * d[c];
          eps[c].push_back(averaged(f, p, d, static_cast<Axis>(c), 8).real());
        }
  return eps;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// A structure of blocks, a ball and a slanted face, no interface on a sample.
double structured(double x, double y, double z) {
  if (z < 0.13) return 2.085;
  if (std::abs(x - 0.31) < 0.17 && std::abs(y - 0.05) < 0.11 && z < 0.37) return 12.08;
  if ((x - 0.6) * (x - 0.6) + (y + 0.1) * (y + 0.1) + (z - 0.4) * (z - 0.4) < 0.04) return 4.0;
  return x + 0.7 * y - 0.3 * z > 0.9 ? 1.44 : 1.0;
}

const Grid3d structured_grid{13, 9, 11, 0.07, 0.05, 0.06, -0.21, -0.33, -0.05};

// Each component sees exactly the values of averaging point by point, over
// one block and over small blocks, on one thread and on several.
TEST(AveragedComponents, MatchesPointByPointOnAStructure) {
  const auto expected = point_by_point(structured, structured_grid);
  for (std::array<std::size_t, 3> block : {std::array<std::size_t, 3>{16, 16, 32}, {2, 3, 4}, {1, 1, 1}}) {
    for (std::size_t threads : {1, 4}) {
      std::array<std::vector<double>, 3> got;
      pool::with_threads(threads, [&] { got = averaged_components(structured, structured_grid, block); });
      for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(got[c].size(), structured_grid.cells());
        std::size_t differing = 0;
        for (std::size_t n = 0; n < got[c].size(); ++n) differing += !same_bits(got[c][n], expected[c][n]);
        EXPECT_EQ(differing, 0u) << "component " << c << ", block " << block[0] << " " << block[1] << " " << block[2] << ", threads "
                                 << threads;
      }
    }
  }
}

// The stop is polled once before each block: a stop at any poll gives none
// and samples nothing after it; one that never comes gives the same bits.
TEST(AveragedComponents, StopPolledBeforeEveryBlock) {
  const std::array<std::size_t, 3> block{4, 4, 4};  // 4 x 3 x 3 blocks of the 13 x 9 x 11 grid
  std::size_t rows = 0;
  const PermittivityRows counted = [&rows](const double* x, std::size_t count, double y, double z, double* out) {
    ++rows;
    for (std::size_t i = 0; i < count; ++i) out[i] = structured(x[i], y, z);
  };
  const auto expected = averaged_components(structured, structured_grid, block);
  std::vector<std::size_t> rows_at_poll;
  pool::with_threads(1, [&] {
    const auto whole = averaged_components_until(
        counted, structured_grid, [&] { return rows_at_poll.push_back(rows), false; }, block);
    ASSERT_TRUE(whole);
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t n = 0; n < structured_grid.cells(); ++n)
        ASSERT_TRUE(same_bits((*whole)[c][n], expected[c][n]));
    ASSERT_EQ(rows_at_poll.size(), 36u);
    for (const std::size_t at : {1u, 2u, 20u, 36u}) {
      std::size_t polls = 0;
      rows = 0;
      EXPECT_FALSE(averaged_components_until(counted, structured_grid, [&] { return ++polls >= at; }, block)) << at;
      EXPECT_EQ(polls, at);
      EXPECT_EQ(rows, rows_at_poll[at - 1]) << "sampled after the stop at poll " << at;
    }
  });
  // On several threads the blocks not yet begun are skipped unpolled.
  std::atomic<std::size_t> polls{0};
  pool::with_threads(4, [&] {
    EXPECT_FALSE(averaged_components_until(structured, structured_grid, [&] { return ++polls >= 5; }, block));
  });
  EXPECT_LT(polls.load(), 36u);
}

// A function of rows gives what the same function of points gives.
TEST(AveragedComponents, RowsAgreeWithPoints) {
  const auto points = averaged_components(Permittivity(structured), structured_grid);
  const auto rows = averaged_components(
      [](const double* x, std::size_t count, double y, double z, double* out) {
        for (std::size_t i = 0; i < count; ++i) out[i] = structured(x[i], y, z);
      },
      structured_grid);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t n = 0; n < structured_grid.cells(); ++n) ASSERT_TRUE(same_bits(rows[c][n], points[c][n]));
}

// A smooth permittivity shows the coordinates: a component's samples along
// its own axis may move by a rounding, nothing more.
TEST(AveragedComponents, SmoothPermittivityAgreesToRounding) {
  const Permittivity smooth = [](double x, double y, double z) {
    return 3 + std::sin(7 * x) * std::cos(5 * y) + 0.5 * std::sin(11 * z + 1);
  };
  const Grid3d grid{7, 5, 1, 0.11, 0.13, 0.3, 1.7, -2.9, 0.4};
  const auto expected = point_by_point(smooth, grid);
  const auto got = averaged_components(smooth, grid);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t n = 0; n < grid.cells(); ++n) EXPECT_NEAR(got[c][n], expected[c][n], 1e-14) << c << " " << n;
}

TEST(AveragedComponents, EvaluatesEachSubGridPointOnce) {
  const Grid3d grid{5, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  std::atomic<std::size_t> calls{0};
  const Permittivity counting = [&](double, double, double) {
    ++calls;
    return 2.0;
  };
  const auto eps = averaged_components(counting, grid);
  EXPECT_EQ(calls.load(), (8 * 5 + 4) * (8 * 4 + 4) * (8 * 3 + 4));
  for (const auto& component : eps)
    for (double value : component) EXPECT_NEAR(value, 2.0, 1e-15);
}

// Zero, infinite or NaN samples and lines whose reciprocals cancel give NaN
// exactly where averaging point by point does.
TEST(AveragedComponents, BadSamplesGiveNaNWhereAveragedDoes) {
  for (double bad : {0.0, -0.0, std::nan(""), double(INFINITY)}) {
    const Permittivity f = [&](double x, double y, double z) {
      return (x - 0.2) * (x - 0.2) + (y - 0.1) * (y - 0.1) + (z - 0.15) * (z - 0.15) < 0.0004 ? bad : 2.0;
    };
    const Grid3d grid{6, 5, 4, 0.07, 0.05, 0.06, 0, 0, 0};
    const auto expected = point_by_point(f, grid);
    const auto got = averaged_components(f, grid);
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t n = 0; n < grid.cells(); ++n)
        EXPECT_TRUE(same_bits(got[c][n], expected[c][n])) << bad << " " << c << " " << n;
  }
  const Permittivity cancel = [](double x, double, double) { return x < 0.15 ? 2.0 : -2.0; };
  const Grid3d grid{4, 2, 2, 0.1, 0.1, 0.1, 0, 0, 0};
  const auto got = averaged_components(cancel, grid);
  EXPECT_TRUE(std::isnan(got[0][1]));  // the x lines of cell 1 are halved by x = 0.15
  EXPECT_EQ(got[1][1], 2.0);
}

}  // namespace
}  // namespace quarnelite::fdfd::three
