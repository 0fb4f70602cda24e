/*
 * Tests `facade::slab_modes`, which takes the indices below, in and above the core, the core
 * thickness, a polarization name, a wavelength and sample positions, and returns a list of modes
 * or an InvalidValue error. The cases cover polarization spelling, the order in which inputs are
 * refused, a cap on how many field values may be listed, empty positions, field samples at the
 * interfaces, and the interface conditions checked with finite differences.
 */
#include "facade/slab_modes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarnelite::facade {
namespace {

TEST(SlabModes, PolarizationIsTeOrTmInAnyAsciiCase) {
  const std::vector<double> x{0.0};
  // Any ASCII case of te or tm is taken, and the mode reports it in lower case.
  for (const char* name : {"TE", "Te", "te", "tE"}) {
    const auto modes = slab_modes(1.444, 3.476, 1.0, 0.22, name, 1.55, x);
    ASSERT_TRUE(modes) << name;
    EXPECT_EQ(modes->at(0).polarization, "te");
  }
  EXPECT_EQ(slab_modes(1.444, 3.476, 1.0, 0.22, "TM", 1.55, x)->at(0).polarization, "tm");
}

TEST(SlabModes, RefusalsInCheckOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double below, core, above, thickness;
    const char* polarization;
    double wavelength;
    const char* what;
    const char* message;
  };
  // Each case also breaks an input checked later, so the message shows which check runs first.
  // "qe" with wavelength -1 reports the polarization, and zero thickness with wavelength -1
  // reports the slab, so polarization comes before slab and slab before wavelength.
  const Case cases[] = {
      {1.444, 3.476, 1.0, 0.22, " te", 1.55, "polarization", "invalid polarization: is \"te\" or \"tm\", not \" te\""},
      {1.444, 3.476, 1.0, 0.22, "", 1.55, "polarization", "invalid polarization: is \"te\" or \"tm\", not \"\""},
      {1.444, 3.476, 1.0, 0.22, "t\"e\n", 1.55, "polarization",
       "invalid polarization: is \"te\" or \"tm\", not \"t\\\"e\\n\""},
      {1.0, 1.0, 1.0, 0.22, "qe", -1.0, "polarization", "invalid polarization: is \"te\" or \"tm\", not \"qe\""},
      {1.0, 1.0, 1.0, 0.22, "te", 1.55, "slab", "invalid slab: the core (1) must have the highest index, not 1 and 1"},
      {1.444, 3.476, 1.0, 0.0, "tm", -1.0, "slab", "invalid slab: the thickness must be positive, got 0 um"},
      {1.444, 3.476, 1.0, 0.22, "te", 0.0, "wavelength", "invalid wavelength: must be positive and finite, got 0 um"},
      {1.444, 3.476, 1.0, 0.22, "te", nan, "wavelength", "invalid wavelength: must be positive and finite, got NaN um"},
      {1.444, 3.476, 1.0, 0.22, "te", -std::numeric_limits<double>::infinity(), "wavelength",
       "invalid wavelength: must be positive and finite, got -inf um"},
  };
  for (const auto& c : cases) {
    // The positions are empty, so every refusal here comes from the inputs' checks and not from
    // sampling.
    const auto modes = slab_modes(c.below, c.core, c.above, c.thickness, c.polarization, c.wavelength, {});
    ASSERT_FALSE(modes) << c.message;
    EXPECT_EQ(modes.error().message(), c.message);
    // `what` names the input that was refused, as the message's first words do.
    EXPECT_EQ(modes.error().get_if<error::InvalidValue>()->what, c.what);
  }
}

// A slab a million kilometres thick must be refused, not listed for hours.
TEST(SlabModes, RefusesMoreModesThanCanBeListed) {
  // Both 1e12 um and 1e300 um would give far more modes than can be listed, and 1e300 also tests
  // that counting them does not go wrong.
  for (const double thickness : {1e12, 1e300}) {
    const auto modes = slab_modes(1.444, 3.476, 1.0, thickness, "te", 1.55, std::vector<double>{0.0});
    ASSERT_FALSE(modes);
    EXPECT_EQ(modes.error().get_if<error::InvalidValue>()->what, "slab");
    EXPECT_NE(modes.error().message().find("field values (modes times positions plus one) can be listed"),
              std::string::npos);
  }
  // Hundreds of modes are fine.
  EXPECT_GT(slab_modes(1.444, 3.476, 1.0, 100.0, "tm", 1.55, std::vector<double>{0.0})->size(), 300u);
}

TEST(SlabModes, EmptyPositionsStillFindTheModes) {
  // A 10 um core with indices 1.45 and 1.5 at wavelength 1 holds several modes, which this test
  // needs.
  const auto modes = slab_modes(1.45, 1.5, 1.45, 10.0, "te", 1.0, {}).value();
  ASSERT_GT(modes.size(), 2u);
  for (std::size_t m = 0; m < modes.size(); ++m) {
    // Modes come in order, numbered 0, 1, 2 and so on.
    EXPECT_EQ(modes[m].order, m);
    EXPECT_TRUE(modes[m].x_um.empty());
    EXPECT_TRUE(modes[m].field.empty());
  }
}

TEST(SlabModes, SamplesCopyPositionsAndTakeTheCoreFormulaAtTheInterfaces) {
  const double t = 0.22;
  // The positions lie below the core, on its lower face, inside it, on its upper face and above
  // it, followed by a NaN.
  const std::vector<double> x{-0.5, 0.0, 0.1, t, 0.7, std::numeric_limits<double>::quiet_NaN()};
  const auto te = slab_modes(1.444, 3.476, 1.0, t, "te", 1.55, x).value().at(0);
  EXPECT_EQ(te.x_um.size(), x.size());
  // Positions are returned as given, so the upper interface is exactly t.
  EXPECT_EQ(te.x_um[3], t);
  // At the lower interface, x = 0, the test expects the field to be exactly 1.
  EXPECT_EQ(te.field[1], 1.0);
  // A NaN position gives a NaN field value and does not stop the other samples.
  EXPECT_TRUE(std::isnan(te.field[5]));
  // The fundamental TE mode has no node.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_GT(te.field[i], 0.0) << i;
}

// E (TE) or H (TM) is continuous at both interfaces, and so is dE/dx (TE) or
// (1/n²)·dH/dx (TM). One-sided differences with step h are accurate to O(h).
TEST(SlabModes, FieldsMeetTheInterfaceConditions) {
  const double nb = 1.444, nc = 3.476, na = 1.0, t = 0.9, lambda = 1.55, h = 1e-6;
  for (const char* pol : {"te", "tm"}) {
    const bool tm = pol[1] == 'm';
    for (const double x0 : {0.0, t}) {
      // Five samples, two on each side of the interface x0 and one on it.
      const std::vector<double> x{x0 - 2 * h, x0 - h, x0, x0 + h, x0 + 2 * h};
      const auto modes = slab_modes(nb, nc, na, t, pol, lambda, x).value();
      ASSERT_GE(modes.size(), 2u);
      for (const auto& m : modes) {
        const auto& f = m.field;
        // Second-order one-sided derivatives on each side of the interface.
        const double left = (3 * f[2] - 4 * f[1] + f[0]) / (2 * h);
        const double right = (-3 * f[2] + 4 * f[3] - f[4]) / (2 * h);
        const double k0 = 2 * M_PI / lambda;
        // Linear extrapolations to the interface from each side: O(h²) apart.
        const double scale = std::abs(f[2]) + (std::abs(left) + std::abs(right)) / (k0 * nc);
        // 2·f[1] − f[0] extends the line through the two left samples to x0.
        EXPECT_NEAR(2 * f[1] - f[0], f[2], 1e-8 * scale) << pol << " " << m.order << " x=" << x0;
        EXPECT_NEAR(2 * f[3] - f[4], f[2], 1e-8 * scale) << pol << " " << m.order << " x=" << x0;
        // For TM each side is weighted by 1/n² of its medium: at x0 = 0 that is below on the left
        // and core on the right, and at x0 = t it is core on the left and above on the right.
        const double w_left = tm ? 1 / std::pow(x0 == 0.0 ? nb : nc, 2) : 1.0;
        const double w_right = tm ? 1 / std::pow(x0 == 0.0 ? nc : na, 2) : 1.0;
        // This tolerance is wider because the one-sided slopes are only O(h) accurate.
        EXPECT_NEAR(w_left * left, w_right * right, 1e-6 * k0 * nc * scale) << pol << " " << m.order << " x=" << x0;
      }
    }
  }
}

}  // namespace
}  // namespace quarnelite::facade
