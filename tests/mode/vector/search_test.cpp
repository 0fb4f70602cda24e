#include "mode/vector/search.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

#include "../../support/error_reason.hpp"
#include "mode/slab.hpp"
#include "mode/vector/graded_nodes.hpp"
#include "pool/memory.hpp"
#include "pool/pool.hpp"

namespace quarnelite::mode::vector {
namespace {

using testing::reason;
const Stop never = [] { return false; };

constexpr double kCore = 3.476, kClad = 1.444, kWavelength = 1.55;

// A silicon strip of 0.5 x 0.22 um in silica, nodes on its edges.
CrossSection strip(double h) {
  const std::vector<double> xf{-0.25, 0.25}, yf{0.0, 0.22};
  auto x = graded_nodes(-1.0, 1.0, xf, -1.0, 1.0, h, 0.0, h);
  auto y = graded_nodes(-0.6, 0.8, yf, -0.6, 0.8, h, 0.0, h);
  std::vector<Permittivity> cells;
  for (std::size_t ix = 0; ix + 1 < x.size(); ++ix)
    for (std::size_t iy = 0; iy + 1 < y.size(); ++iy) {
      const double xc = 0.5 * (x[ix] + x[ix + 1]), yc = 0.5 * (y[iy] + y[iy + 1]);
      const bool core = std::abs(xc) < 0.25 && yc > 0.0 && yc < 0.22;
      cells.push_back(Permittivity::isotropic(core ? kCore * kCore : kClad * kClad));
    }
  return CrossSection::make(std::move(x), std::move(y), std::move(cells)).value();
}

// A slab uniform along y: the core 0.22 um thick across x, walls south and
// north that keep the y-uniform field of one polarization (electric walls
// keep Hx, the TE field E_y; magnetic walls keep Hy, the TM one).
CrossSection slab_section(double h, Edge wall) {
  auto x = graded_nodes(-2.0, 2.22, std::vector<double>{0.0, 0.22}, -2.0, 2.22, h, 0.0, h);
  const std::vector<double> y{0.0, h, 2 * h};
  std::vector<Permittivity> cells;
  for (std::size_t ix = 0; ix + 1 < x.size(); ++ix) {
    const double xc = 0.5 * (x[ix] + x[ix + 1]);
    const double n = xc > 0.0 && xc < 0.22 ? kCore : kClad;
    for (int iy = 0; iy < 2; ++iy) cells.push_back(Permittivity::isotropic(n * n));
  }
  return CrossSection::make(std::move(x), y, std::move(cells))
      .value()
      .with_boundaries({Edge::Zero, Edge::Zero, wall, wall})
      .value();
}

TEST(VectorModes, SlabSectionConvergesToTheSlabAtSecondOrder) {
  const auto slab = slab::Slab::make(kClad, kCore, kClad, 0.22).value();
  struct Case {
    Polarization polarization;
    Edge wall;
  };
  for (const Case c : {Case{Polarization::Te, Edge::Electric}, Case{Polarization::Tm, Edge::Magnetic}}) {
    const double exact = slab.modes(c.polarization, units::Wavelength::um(kWavelength).value()).at(0).n_eff;
    std::vector<double> errors;
    for (const double h : {0.02, 0.01, 0.005}) {
      const auto cs = slab_section(h, c.wall);
      const auto modes = modes_until(cs, kWavelength, 1, std::nullopt, never).value().value();
      ASSERT_EQ(modes.size(), 1u);
      errors.push_back(std::abs(modes[0].effective_index() - exact));
      // The y-uniform field of the polarization the walls keep.
      EXPECT_NEAR(modes[0].te_fraction(), c.polarization == Polarization::Te ? 0.0 : 1.0, 1e-12);
    }
    for (std::size_t i = 0; i + 1 < errors.size(); ++i) {
      const double ratio = errors[i] / errors[i + 1];
      EXPECT_GE(ratio, 3.5) << debug(c.polarization) << " " << errors[i] << " " << errors[i + 1];
      EXPECT_LE(ratio, 4.5) << debug(c.polarization) << " " << errors[i] << " " << errors[i + 1];
    }
    EXPECT_LT(errors.back(), 1e-3);
  }
}

TEST(VectorModes, StripModesAndWhatTheyReport) {
  const auto cs = strip(0.05);
  const auto modes = modes_until(cs, kWavelength, 2, std::nullopt, never).value().value();
  ASSERT_EQ(modes.size(), 2u);
  // TE0 (E along x, so H mostly along y) first, then TM0.
  EXPECT_GT(modes[0].te_fraction(), 0.9);
  EXPECT_LT(modes[1].te_fraction(), 0.1);
  EXPECT_GT(modes[0].effective_index().real(), modes[1].effective_index().real());
  EXPECT_GT(modes[1].effective_index().real(), kClad);
  for (const auto& mode : modes) {
    EXPECT_LE(mode.residual(cs).value(), 1e-8);
    double largest = 0.0;
    Complex pivot;
    for (const auto* v : {&mode.hx, &mode.hy})
      for (const Complex z : *v)
        if (std::abs(z) >= largest) largest = std::abs(z), pivot = z;
    EXPECT_NEAR(std::abs(pivot - Complex(1.0)), 0.0, 1e-15);
    const auto f = mode.fields(cs).value();
    EXPECT_EQ(f.x.size(), cs.nx() - 1);
    EXPECT_EQ(f.e.size(), (cs.nx() - 1) * (cs.ny() - 1));
    EXPECT_DOUBLE_EQ(f.area[0], (cs.x()[1] - cs.x()[0]) * (cs.y()[1] - cs.y()[0]));
  }
  // The TE mode's E is mostly Ex at the strip's centre; the TM mode's Ey.
  const auto te = modes[0].fields(cs).value(), tm = modes[1].fields(cs).value();
  std::size_t centre = 0;
  for (std::size_t ix = 0; ix < te.x.size(); ++ix)
    for (std::size_t iy = 0; iy < te.y.size(); ++iy)
      if (std::abs(te.x[ix]) < 0.03 && std::abs(te.y[iy] - 0.11) < 0.03) centre = ix * te.y.size() + iy;
  EXPECT_GT(std::abs(te.e[centre][0]), 5 * std::abs(te.e[centre][1]));
  EXPECT_GT(std::abs(tm.e[centre][1]), 5 * std::abs(tm.e[centre][0]));

  // The own LU's fronts run on the pool: one and eight threads agree bit for bit.
  ASSERT_GE(cs.unknowns(), eigen::kOwnLuFrom);
  std::vector<VectorMode> runs[2];
  for (const std::size_t threads : {1u, 8u})
    pool::with_threads(threads, [&] {
      runs[threads == 1 ? 0 : 1] = modes_until(cs, kWavelength, 2, std::nullopt, never).value().value();
    });
  for (std::size_t m = 0; m < 2; ++m) {
    EXPECT_EQ(runs[0][m].eigenvalue, runs[1][m].eigenvalue);
    EXPECT_EQ(runs[0][m].hx, runs[1][m].hx);
  }

  // Another grid: both refuse.
  const auto other = strip(0.1);
  EXPECT_EQ(reason(modes[0].residual(other).error()), "cross-section | must be the one the mode was solved on");
  EXPECT_EQ(reason(modes[0].fields(other).error()), "fields | the mode was found on another grid");
}

TEST(VectorModes, ContourSearchFindsTheKrylovModes) {
  const auto cs = strip(0.05);
  const auto nearest = modes_until(cs, kWavelength, 3, std::nullopt, never).value().value();
  // A threshold between the second and third mode.
  const double threshold =
      0.5 * (nearest[1].effective_index().real() + nearest[2].effective_index().real());
  region::SearchOptions options;
  std::optional<ModesAbove> runs[2];
  for (const std::size_t threads : {1u, 8u}) {
    pool::with_threads(threads, [&] {
      runs[threads == 1 ? 0 : 1] = modes_above_until(cs, kWavelength, threshold, options, never).value().value();
    });
  }
  const auto& above = *runs[0];
  ASSERT_EQ(above.modes.size(), 2u);
  ASSERT_EQ(above.residuals.size(), 2u);
  EXPECT_GE(above.passes, 1u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_LE(std::abs(above.modes[i].eigenvalue - nearest[i].eigenvalue), 1e-9 * std::abs(nearest[i].eigenvalue));
  // One and eight threads agree bit for bit.
  ASSERT_EQ(runs[1]->modes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(runs[1]->modes[i].eigenvalue, above.modes[i].eigenvalue);
    EXPECT_EQ(runs[1]->modes[i].hy, above.modes[i].hy);
  }
}

TEST(VectorModes, RefusalsAndStops) {
  const auto cs = strip(0.1);
  struct Case {
    std::size_t count;
    std::optional<double> near;
    const char* expected;
  };
  const Case cases[] = {
      {0, std::nullopt, "mode count | must be at least 1"},
      {0, NAN, "mode count | must be at least 1"},
      {1, NAN, "mode search | the effective index to look near must be finite, got NaN"},
      {1, -INFINITY, "mode search | the effective index to look near must be finite, got -inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(modes_until(cs, kWavelength, c.count, c.near, never).error()), c.expected);
  EXPECT_EQ(reason(modes_above_until(cs, kWavelength, 4.0, {}, never).error()),
            "region | no guided mode lies above 4: the threshold must be positive and below the highest index, 3.476");

  // A stop before or during the solve gives no list, never a partial one.
  EXPECT_FALSE(modes_until(cs, kWavelength, 2, std::nullopt, [] { return true; }).value().has_value());
  int polls = 0;
  EXPECT_FALSE(modes_until(cs, kWavelength, 2, std::nullopt, [&] { return ++polls > 5; }).value().has_value());
  EXPECT_FALSE(modes_above_until(cs, kWavelength, 2.0, {}, [] { return true; }).value().has_value());

  // A count beyond the unknowns gives every mode.
  const auto tiny = CrossSection::make({0, 0.5, 1}, {0, 0.5, 1}, std::vector(4, Permittivity::isotropic(4.0))).value();
  EXPECT_EQ(modes_until(tiny, kWavelength, 50, std::nullopt, never).value()->size(), 18u);
}

TEST(VectorModes, CountsBeyondMemoryAndNonFiniteOperatorsAreRefusedBeforeTheSolve) {
  // 500 x 500 nodes and every mode: a Krylov space of 500000 vectors of as
  // many values, tens of terabytes.
  std::vector<double> x(500);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.01 * static_cast<double>(i);
  const auto big = CrossSection::make(x, x, std::vector(499 * 499, Permittivity::isotropic(2.0))).value();
  const pool::TestMemoryBudget host(std::size_t{1} << 40);  // whatever the host has
  const auto refused = modes_until(big, kWavelength, SIZE_MAX, std::nullopt, never);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().get_if<error::InvalidValue>()->what, "mode count");
  EXPECT_NE(refused.error().message().find("500000 unknowns"), std::string::npos) << refused.error().message();

  std::vector cells(4 * 3, Permittivity::isotropic(2.0));
  cells[5].zz = 0.0;
  const auto zero = CrossSection::make({0, 0.1, 0.2, 0.3, 0.4}, {0, 0.1, 0.2, 0.3}, cells).value();
  const auto nan_modes = modes_until(zero, kWavelength, 1, std::nullopt, never);
  ASSERT_FALSE(nan_modes);
  EXPECT_NE(reason(nan_modes.error()).find("cross-section | the operator is not finite at node (1, 2)"),
            std::string::npos)
      << reason(nan_modes.error());
}

}  // namespace
}  // namespace quarnelite::mode::vector

namespace quarnelite::mode::vector {
namespace {

// The sweep answers what modes_until answers at each wavelength, with one
// analysis for the whole sweep (the strip is large enough for the own LU);
// uneven steps and a repeated wavelength only change its start vectors.
TEST(VectorModes, SweepEqualsSolvesOneByOne) {
  const auto cs = strip(0.025);
  ASSERT_GE(cs.unknowns(), eigen::kOwnLuFrom);
  const std::vector<double> wavelengths{1.5, 1.52, 1.52, 1.55, 1.58};
  const auto swept = sweep_until(cs, wavelengths, 2, std::nullopt, never).value().value();
  ASSERT_EQ(swept.size(), wavelengths.size());
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    const auto alone = modes_until(cs, wavelengths[i], 2, std::nullopt, never).value().value();
    ASSERT_EQ(swept[i].size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
      EXPECT_LE(std::abs(swept[i][m].eigenvalue - alone[m].eigenvalue), 1e-9 * std::abs(alone[m].eigenvalue));
      EXPECT_LE(swept[i][m].residual(cs).value(), 1e-8);
    }
  }
  // Dispersion: n_eff falls as the wavelength grows.
  EXPECT_GT(swept[0][0].effective_index().real(), swept.back()[0].effective_index().real());

  EXPECT_EQ(reason(sweep_until(cs, std::vector<double>{1.55, -1.0}, 2, std::nullopt, never).error()),
            "wavelength | must be positive and finite, got -1 um");
  EXPECT_EQ(reason(sweep_until(cs, wavelengths, 0, std::nullopt, never).error()), "mode count | must be at least 1");
  std::atomic<int> polls = 0;
  EXPECT_FALSE(sweep_until(cs, wavelengths, 2, std::nullopt, [&] { return ++polls > 60; }).value().has_value());
  EXPECT_TRUE(sweep_until(cs, {}, 2, std::nullopt, never).value()->empty());
}

// Fourteen wavelengths make two runs of the sweep: they solve side by side,
// yet one and eight threads agree bit for bit, and the second run starts
// afresh (its first wavelength is modes_until's own solve).
TEST(VectorModes, SweepRunsDoNotDependOnTheThreads) {
  const auto cs = strip(0.05);
  std::vector<double> wavelengths;
  for (int i = 0; i < 14; ++i) wavelengths.push_back(1.5 + 0.01 * i);
  std::vector<std::vector<VectorMode>> runs[2];
  for (const std::size_t threads : {1u, 8u})
    pool::with_threads(threads, [&] {
      runs[threads == 1 ? 0 : 1] = sweep_until(cs, wavelengths, 2, std::nullopt, never).value().value();
    });
  ASSERT_EQ(runs[0].size(), 14u);
  ASSERT_EQ(runs[1].size(), 14u);
  for (std::size_t i = 0; i < 14; ++i)
    for (std::size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(runs[0][i][m].eigenvalue, runs[1][i][m].eigenvalue) << i;
      EXPECT_EQ(runs[0][i][m].hx, runs[1][i][m].hx) << i;
    }
  const auto alone = modes_until(cs, wavelengths[13], 2, std::nullopt, never).value().value();
  for (std::size_t m = 0; m < 2; ++m) EXPECT_EQ(runs[0][13][m].eigenvalue, alone[m].eigenvalue);
}

}  // namespace
}  // namespace quarnelite::mode::vector
