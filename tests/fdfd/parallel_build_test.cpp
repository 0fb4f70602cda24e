// The steps of a build that run on the pool give the bits of the plain serial
// definitions on any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fdfd/solver2d.hpp"
#include "guide_fixture.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

using testing::Guide;

constexpr std::size_t kThreadCounts[] = {1, 2, 3, 8};

// The averaging as defined: value after value in unknown order.
Permittivities averaged_one_by_one(const Grid2d& g, bool h_along_z, const Permittivity2d& eps) {
  Permittivities out;
  const std::array<double, 2> steps{g.dx, g.dy};
  const auto at = [&](double i, double j) { return std::array<double, 2>{g.x0 + i * g.dx, g.y0 + j * g.dy}; };
  if (h_along_z) {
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
    const bool guide = std::abs(y - 0.3 * x - 0.4) < 0.15;
    return disc || guide ? 12.0 : 2.25;
  };
}

TEST(ParallelBuild, AveragingMatchesValueByValueOnAnyThreadCount) {
  const Grid2d g{173, 91, 0.031, 0.037, -0.2, 0.1};
  for (bool h : {true, false}) {
    const Permittivities expected = averaged_one_by_one(g, h, device());
    for (std::size_t threads : kThreadCounts) {
      Permittivities got;
      pool::with_threads(threads, [&] { got = averaged_permittivity(g, h, device()); });
      EXPECT_EQ(got.x_faces, expected.x_faces) << threads;
      EXPECT_EQ(got.y_faces, expected.y_faces) << threads;
      EXPECT_EQ(got.cells, expected.cells) << threads;
    }
  }
}

}  // namespace
}  // namespace quarnelite::fdfd
