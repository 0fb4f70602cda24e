/*
 * Tests Solver2d::port_modes_within. It covers refusals of bad windows, bad columns and a
 * Bloch-periodic y axis, with exact error texts, and checks a uniform column's modes against
 * closed-form discrete sines and the grid-corrected propagation constant. A guided mode with H
 * along z is read through the y PML, checking its weights, squared normalisation and effective
 * index. solver_of builds each solver on the own backend and throws on failure, since gtest's
 * ASSERT macros only work in functions returning void.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "../support/error_reason.hpp"
#include "fdfd/solver2d.hpp"
#include "fdfd/stretch.hpp"
#include "guide_fixture.hpp"

namespace quarnelite::fdfd {
namespace {

using quarnelite::testing::reason;
using testing::Guide;

Solver2d solver_of(const Grid2d& grid, bool h_along_z, Permittivity2d eps, const Boundaries2d& boundaries,
                   double wavelength = 1.55) {
  auto s = Solver2d::new_on(grid, h_along_z, std::move(eps), boundaries, backend::Choice::own(), wavelength);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

const Permittivity2d uniform = [](double, double) { return 2.25; };

TEST(PortModes, WindowColumnAndAxisRefusals) {
  // PMLs of 20 cells on each side along x, and zero-cell walls along y.
  const Boundaries2d b{{AxisBoundary::Pml{20, 20}}, {AxisBoundary::Pml{0, 0}}, 1e-8, 3};
  const Solver2d s = solver_of({200, 40, 0.05, 0.05, 0, 0}, false, uniform, b);
  const std::string window = "fdfd port | the window, rows ";
  // The window is rows lo to hi with hi - lo at least 3 and hi at most ny: 10 to 12 fails, 10 to
  // 13 passes, and 38 to 41 runs past 40.
  EXPECT_EQ(reason(s.port_modes_within(100, 10, 12, 1).error()), window + "10 to 12, must have 3 rows or more on the grid's 40");
  EXPECT_EQ(reason(s.port_modes_within(100, 12, 12, 1).error()), window + "12 to 12, must have 3 rows or more on the grid's 40");
  EXPECT_EQ(reason(s.port_modes_within(100, 38, 41, 1).error()), window + "38 to 41, must have 3 rows or more on the grid's 40");
  EXPECT_TRUE(s.port_modes_within(100, 10, 13, 1));
  const auto column = [](std::size_t c) {
    return fmt::format("fdfd port | column {} must be two cells clear of the PMLs (20 and 20 cells) and the ends of 200 "
                       "columns",
                       c);
  };
  // Valid columns are 22 through 177, that is 20 + 2 up to 200 - 20 - 2 - 1; ~0 shows there is no
  // wraparound.
  for (std::size_t c : {std::size_t{21}, std::size_t{178}, std::size_t{0}, ~std::size_t{0}})
    EXPECT_EQ(reason(s.port_modes_within(c, 10, 30, 1).error()), column(c));
  EXPECT_TRUE(s.port_modes_within(22, 10, 30, 1));
  EXPECT_TRUE(s.port_modes_within(177, 10, 30, 1));

  const Boundaries2d periodic{{AxisBoundary::Pml{2, 2}}, {AxisBoundary::Bloch{0.0}}, 1e-8, 3};
  const Solver2d p = solver_of({20, 20, 0.05, 0.05, 0, 0}, false, uniform, periodic);
  EXPECT_EQ(reason(p.port_modes_within(10, 2, 18, 1).error()),
            "fdfd port | a port needs PMLs or walls along y, not Bloch-periodic sides");
  // A window that is too short is reported before the Bloch refusal.
  EXPECT_EQ(reason(p.port_modes_within(10, 2, 4, 1).error()), window + "2 to 4, must have 3 rows or more on the grid's 20");
}

// A uniform column between the window's walls: the discrete sines
// sin(m pi (q+1)/(n+1)) with beta^2 = k0^2 eps - (2/dy^2)(1 - cos(m pi/(n+1))).
TEST(PortModes, UniformColumnGivesDiscreteSines) {
  const double dx = 0.04, dy = 0.1, eps = 2.25;
  const Boundaries2d b{{AxisBoundary::Pml{4, 4}}, {AxisBoundary::Pml{3, 3}}, 1e-8, 3};
  const Solver2d s = solver_of({20, 30, dx, dy, 0, 0}, false, uniform, b);
  // n = 20 rows in the window.
  const std::size_t lo = 5, hi = 25, n = hi - lo;
  const auto modes = s.port_modes_within(9, lo, hi, 3);
  ASSERT_TRUE(modes);
  ASSERT_EQ(modes->size(), 3u);
  const double k0 = s.k0();
  for (std::size_t m = 1; m <= 3; ++m) {
    const auto& mode = (*modes)[m - 1];
    const double theta = static_cast<double>(m) * std::numbers::pi / static_cast<double>(n + 1);
    // An eigenvalue of the three-point second difference on n rows with zero ends.
    const double lambda = k0 * k0 * eps - (2 / (dy * dy)) * (1 - std::cos(theta));
    const double beta = std::sqrt(lambda);
    // The x stencil's dispersion, which is greater than beta because asin(u) > u for u in (0, 1].
    const double beta_d = (2 / dx) * std::asin(dx * beta / 2);
    EXPECT_NEAR(mode.beta.real(), beta_d, 1e-12 * beta_d) << m;
    EXPECT_NEAR(mode.beta.imag(), 0.0, 1e-12 * beta_d) << m;
    EXPECT_GT(mode.beta.real(), beta);  // the grid correction lengthens beta
    EXPECT_EQ(mode.column, 9u);
    EXPECT_EQ(mode.k0, k0);
    EXPECT_EQ(mode.dx, dx);
    EXPECT_FALSE(mode.h_along_z);
    // The normalised sine, its largest entry positive.
    double norm = 0;
    for (std::size_t q = 0; q < n; ++q) norm += std::pow(std::sin(theta * static_cast<double>(q + 1)), 2);
    std::vector<double> sine(n);
    for (std::size_t q = 0; q < n; ++q) sine[q] = std::sin(theta * static_cast<double>(q + 1)) / std::sqrt(norm);
    // Takes the entry of largest modulus, letting a later entry win a tie because of >=.
    double sign = 0;
    for (std::size_t q = 0; q < n; ++q)
      if (std::abs(sine[q]) >= std::abs(sign)) sign = sine[q];
    for (std::size_t j = 0; j < 30; ++j) {
      // Zero outside the window, the sine inside, with its sign flipped when needed so the largest
      // entry is positive.
      const double want = j >= lo && j < hi ? std::copysign(1.0, sign) * sine[j - lo] : 0.0;
      EXPECT_NEAR(mode.profile[j].real(), want, 1e-12) << m << " " << j;
      EXPECT_NEAR(mode.profile[j].imag(), 0.0, 1e-12) << m << " " << j;
      if (j < lo || j >= hi) {
        EXPECT_EQ(mode.profile[j], Complex(0.0));
        EXPECT_EQ(mode.weights[j], Complex(0.0));
      } else {
        // Rows 5 to 24 lie clear of the 3-cell y PMLs, so no stretch enters and the weights are 1.
        EXPECT_EQ(mode.weights[j], Complex(1.0));
      }
    }
  }
  // count = 1: only the mode nearest k0^2 eps_max.
  const auto one = s.port_modes_within(9, lo, hi, 1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].beta, (*modes)[0].beta);
}

// A guide's column with H along z inside the y PML: the weights carry the
// stretch, the profile is normalised with squares, and the fundamental mode
// has an effective index between the cladding's and the core's.
TEST(PortModes, GuidedModeWithHAlongZThroughThePml) {
  const Guide guide;
  const Solver2d s = solver_of(guide.grid, true, guide.eps(), guide.boundaries, guide.wavelength);
  // A full-height window, so rows 0 to 7 and 28 to 35 lie in the 8-cell y PMLs.
  const auto modes = s.port_modes_within(14, 0, guide.grid.ny, 2);
  ASSERT_TRUE(modes);
  ASSERT_FALSE(modes->empty());
  for (const auto& mode : *modes) {
    Complex total = 0.0;
    // An unconjugated sum of weight times profile squared, not of |profile|^2.
    for (std::size_t j = 0; j < guide.grid.ny; ++j) total += mode.weights[j] * mode.profile[j] * mode.profile[j];
    EXPECT_NEAR(total.real(), 1.0, 1e-14);
    EXPECT_NEAR(total.imag(), 0.0, 1e-14);
    EXPECT_TRUE(mode.h_along_z);
    for (std::size_t j = 0; j < guide.grid.ny; ++j)
      EXPECT_EQ(mode.column_eps[j], s.eps_x_faces()[j * (guide.grid.nx + 1) + 15]);
    // Row 2's centre is at y = 2.5 * 0.05 = 0.125, inside the PML, so its weight is (1 + i sigma)
    // divided by the face permittivity.
    EXPECT_EQ(mode.weights[2], Complex(1.0, Stretch(guide.boundaries.y, 36, 0.05, 0.0, s.k0(), guide.boundaries)
                                                 .sigma(0.125)) /
                                   mode.column_eps[2]);
  }
  // The modes come sorted by descending real beta.
  EXPECT_GE((*modes)[0].beta.real(), (*modes).back().beta.real());
  const double neff = (*modes)[0].beta.real() / s.k0();
  // Between sqrt(2.25) = 1.5 and sqrt(12), about 3.46.
  EXPECT_GT(neff, std::sqrt(guide.cladding));
  EXPECT_LT(neff, std::sqrt(guide.core));
  // The mode shares itself with amplitude 1.
  EXPECT_NEAR(std::abs((*modes)[0].share((*modes)[0].profile) - 1.0), 0.0, 1e-14);
  EXPECT_EQ(ports::debug(ports::Direction::Forward) + ports::debug(ports::Direction::Backward), "ForwardBackward");
}

}  // namespace
}  // namespace quarnelite::fdfd
