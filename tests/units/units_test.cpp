/*
 * Checks the unit factories and how their values print. Wavelength::um and Frequency::natural
 * return a result that is either the value or an error. The error text quotes the bad number with
 * its unit, and its InvalidValue payload names the quantity. Valid inputs keep their exact value.
 */
#include "units/units.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnelite::units {
namespace {

TEST(Wavelength, RefusesWhatIsNotPositiveAndFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {0.0, "invalid wavelength: must be positive and finite, got 0 um"},
      {-0.0, "invalid wavelength: must be positive and finite, got -0 um"},
      {std::numeric_limits<double>::quiet_NaN(), "invalid wavelength: must be positive and finite, got NaN um"},
      {inf, "invalid wavelength: must be positive and finite, got inf um"},
      {-inf, "invalid wavelength: must be positive and finite, got -inf um"},
      {-1.5, "invalid wavelength: must be positive and finite, got -1.5 um"},
  };
  for (const auto& [value, message] : cases) {
    const auto w = Wavelength::um(value);
    // ASSERT stops the case here, because error() is only read once the result is known to hold an
    // error.
    ASSERT_FALSE(w.has_value()) << value;
    EXPECT_EQ(w.error().message(), message);
    EXPECT_EQ(w.error().get_if<error::InvalidValue>()->what, "wavelength");
  }
}

TEST(Wavelength, AcceptsSubnormalsAndKeepsTheValue) {
  // The smallest positive subnormal counts as positive, so it is accepted.
  EXPECT_EQ(Wavelength::um(4.9e-324)->value(), 4.9e-324);
  EXPECT_EQ(Wavelength::um(1.55)->value(), 1.55);
  EXPECT_EQ(Wavelength::um(std::numeric_limits<double>::max())->value(), std::numeric_limits<double>::max());
}

TEST(Frequency, RefusesNegative) {
  const auto f = Frequency::natural(-1.0);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message(), "invalid frequency: must be positive and finite, got -1 c/um");
  EXPECT_EQ(f.error().get_if<error::InvalidValue>()->what, "frequency");
}

TEST(Units, DisplayAndDebugForms) {
  EXPECT_EQ(Frequency::natural(0.5)->message(), "0.5 c/um");
  EXPECT_EQ(Frequency::natural(0.5)->debug(), "Frequency(0.5)");
  EXPECT_EQ(Wavelength::um(1.55)->debug(), "Wavelength(1.55)");
  // The debug form keeps ".0" on whole numbers, while message drops it, as Length 2.0 shows.
  EXPECT_EQ(Wavelength::um(2.0)->debug(), "Wavelength(2.0)");
  EXPECT_EQ(Length{2.0}.message(), "2 um");
  EXPECT_EQ(message(*Wavelength::um(1.31)), "1.31 um");
  // A braced pair prints as a parenthesised, comma-separated list.
  EXPECT_EQ(debug({*Wavelength::um(1.5), *Wavelength::um(1.6)}), "(Wavelength(1.5), Wavelength(1.6))");
}

}  // namespace
}  // namespace quarnelite::units
