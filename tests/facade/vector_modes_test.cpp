/*
 * Tests `facade::vector_modes` and CrossSection against the solver they wrap, `mode::vector`. The
 * cross-section from `strip()` serves as the base: refusal cases edit a fresh copy, the returned
 * fields are matched cell by cell with `modes_until`'s, and a stop that is requested or already
 * expired yields a successful result holding no list.
 */
#include "facade/vector_modes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/error_reason.hpp"
#include "mode/vector/search.hpp"

namespace quarnelite::facade {
namespace {

using testing::reason;
using Complex = std::complex<double>;

// n values: start, start + h, …, start + (n − 1)·h.
std::vector<double> edges(std::size_t n, double start, double h) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = start + h * static_cast<double>(i);
  return v;
}

// A silicon strip 0.5 x 0.2 um in silica on a 0.1 um grid, not symmetric in
// x so that a swapped layout would show.
CrossSection strip() {
  // 21 x nodes from -1 to 1 and 16 y nodes from -0.7 to 0.8 make 20 × 15 cells.
  auto x = edges(21, -1.0, 0.1), y = edges(16, -0.7, 0.1);
  std::vector<Complex> eps;
  for (std::size_t iy = 0; iy < 15; ++iy)
    for (std::size_t ix = 0; ix < 20; ++ix) {
      // Cell centres start at -0.95 in x and -0.65 in y.
      const double xc = -0.95 + 0.1 * static_cast<double>(ix), yc = -0.65 + 0.1 * static_cast<double>(iy);
      // The strip covers centres -0.25 to 0.15 in x and 0.05 to 0.15 in y, which are cells ix 7 to
      // 11 and iy 7 to 8.
      eps.push_back(xc > -0.3 && xc < 0.2 && yc > 0.0 && yc < 0.2 ? 12.08 : 2.085);
    }
  return CrossSection::make(std::move(x), std::move(y), std::move(eps));
}

// A stop with no deadline that is never requested, so the solve runs to the end.
run::Stop running() { return run::Stop::make(std::nullopt); }

TEST(VectorModes, RefusalsInCheckOrder) {
  struct Case {
    void (*edit)(CrossSection&);
    double wavelength;
    std::size_t count;
    std::optional<double> near;
    const char* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case also leaves later inputs bad, such as a NaN wavelength or a zero count, so the
  // message shows which check runs first. Among the boundaries, the first bad name is reported,
  // and " zero" with a leading space counts as bad.
  const Case cases[] = {
      {[](CrossSection& c) { c.permittivity.pop_back(); }, nan, 0, std::nullopt,
       "cross-section | needs one permittivity per cell, ny × nx = 15 × 20, got 299"},
      {[](CrossSection& c) { c = CrossSection::make({}, {}, {}); }, 1.55, 1, std::nullopt,
       "cross-section | needs at least 3 nodes along x, got 0"},
      {[](CrossSection& c) { c.x_um[3] = c.x_um[2]; }, 1.55, 1, std::nullopt,
       "cross-section | the x nodes must be finite and strictly increasing"},
      {[](CrossSection& c) { c.boundaries = {"electric", "open", "wall", "zero"}; }, nan, 1, std::nullopt,
       "boundary | is \"zero\", \"electric\" or \"magnetic\", not \"open\""},
      {[](CrossSection& c) { c.boundaries = {" zero", "open", "zero", "zero"}; }, 1.55, 1, std::nullopt,
       "boundary | is \"zero\", \"electric\" or \"magnetic\", not \" zero\""},
      {[](CrossSection& c) { c.pml_um = {0.2, 0, 0, 0}, c.boundaries[0] = "Electric"; }, nan, 1, std::nullopt,
       "PML | the west edge has a mirror wall; a PML needs it open"},
      {[](CrossSection& c) { c.pml_strength = -1; }, nan, 1, std::nullopt,
       "PML | thicknesses and strength must be finite and not negative"},
      {[](CrossSection&) {}, 0.0, 0, std::nullopt, "wavelength | must be positive and finite, got 0 um"},
      {[](CrossSection&) {}, 1.55, 0, nan, "mode count | must be at least 1"},
      {[](CrossSection&) {}, 1.55, 1, nan, "mode search | the effective index to look near must be finite, got NaN"},
  };
  for (const auto& c : cases) {
    auto section = strip();
    // Each case edits its own fresh strip, so no edit carries over to the next.
    c.edit(section);
    const auto result = vector_modes(section, c.wavelength, c.count, c.near, running());
    ASSERT_FALSE(result) << c.expected;
    EXPECT_EQ(reason(result.error()), c.expected);
  }
  auto mixed = strip();
  // Boundary names are taken in any case and map to the solver's edges.
  mixed.boundaries = {"Electric", "zero", "MAGNETIC", "zero"};
  const auto built = mixed.build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->edges()[0], mode::vector::Edge::Electric);
  EXPECT_EQ(built->edges()[2], mode::vector::Edge::Magnetic);
}

TEST(VectorModes, FieldsAreRowsByYOfTheSolversCells) {
  const auto section = strip();
  const auto modes = vector_modes(section, 1.55, 2, std::nullopt, running()).value().value();
  ASSERT_EQ(modes.size(), 2u);
  const auto cs = section.build().value();
  // The same solve, called directly with a stop check that never stops.
  const auto direct = mode::vector::modes_until(cs, 1.55, 2, std::nullopt, [] { return false; }).value().value();
  for (std::size_t m = 0; m < 2; ++m) {
    const auto& mode = modes[m];
    EXPECT_EQ(mode.effective_index, direct[m].effective_index());
    EXPECT_EQ(mode.te_fraction, direct[m].te_fraction());
    const auto f = direct[m].fields(cs).value();
    ASSERT_EQ(mode.x_um.size(), 20u);
    ASSERT_EQ(mode.y_um.size(), 15u);
    // Positions are cell centres: x starts at -0.95, and the last y is -0.65 + 14·0.1 = 0.75.
    EXPECT_DOUBLE_EQ(mode.x_um[0], -0.95);
    EXPECT_DOUBLE_EQ(mode.y_um[14], 0.75);
    for (const std::size_t ix : {0u, 7u, 19u})
      for (const std::size_t iy : {0u, 8u, 14u}) {
        // The facade stores rows by y, iy·20 + ix, while the solver's cells run by x, ix·15 + iy;
        // for ix 7 and iy 8 that is row 167 and cell 113.
        const std::size_t row = iy * 20 + ix, cell = ix * 15 + iy;
        EXPECT_EQ(mode.ex[row], f.e[cell][0]);
        EXPECT_EQ(mode.ey[row], f.e[cell][1]);
        EXPECT_EQ(mode.ez[row], f.e[cell][2]);
        EXPECT_EQ(mode.hx[row], f.h[cell][0]);
        EXPECT_EQ(mode.hy[row], f.h[cell][1]);
        EXPECT_EQ(mode.hz[row], f.h[cell][2]);
      }
  }
  // The strong field sits in the strip, cells ix 7..11, iy 7..8.
  std::size_t peak = 0;
  for (std::size_t i = 0; i < modes[0].hy.size(); ++i)
    if (std::abs(modes[0].hy[i]) > std::abs(modes[0].hy[peak])) peak = i;
  // `peak % 20` is the cell's ix and `peak / 20` its iy.
  EXPECT_GE(peak % 20, 7u);
  EXPECT_LE(peak % 20, 11u);
  EXPECT_GE(peak / 20, 7u);
  EXPECT_LE(peak / 20, 8u);
}

TEST(VectorModes, AStoppedSolveGivesNoList) {
  auto requested = run::Stop::make(std::nullopt);
  // Requested before the call, so the result succeeds but holds no list.
  requested.request();
  const auto a = vector_modes(strip(), 1.55, 2, std::nullopt, requested);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->has_value());
  // A zero deadline has already expired, with the same outcome.
  const auto expired = run::Stop::make(std::chrono::nanoseconds(0));
  const auto b = vector_modes(strip(), 1.55, 2, std::nullopt, expired);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->has_value());
}

}  // namespace
}  // namespace quarnelite::facade
