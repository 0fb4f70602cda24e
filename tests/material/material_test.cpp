/*
 * Tests Material construction and evaluation. Material::make refuses an empty or non-finite range,
 * and a range wider than the model's tables, each with an exact message. Both range ends are
 * inclusive. Permittivity outside the range gives an OutsideValidity error that names the range,
 * then the wavelength. The three built-in materials keep fixed names, ranges, provenance and
 * values at 1.55 um.
 */
#include "material/material.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnelite::material {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Three knots at first, midpoint and last with n only, so the table covers exactly first to last.
Model table_model(double first, double last) {
  return *Table::make({first, (first + last) / 2, last}, {3.5, 3.45, 3.42}, std::nullopt);
}

TEST(Material, RefusesBadRanges) {
  struct Case {
    Model model;
    double shortest, longest;
    const char* message;
  };
  // Messages print NaN as "NaN" and infinity as "inf", and a coverage failure prints both the
  // table's span and the asked range.
  const Case cases[] = {
      {Constant{1.5, 0}, 2.0, 1.0, "invalid material: X: the range 2 um to 1 um is empty"},
      {Constant{1.5, 0}, nan, 1.0, "invalid material: X: the range NaN um to 1 um is not finite"},
      {Constant{1.5, 0}, 1.0, inf, "invalid material: X: the range 1 um to inf um is not finite"},
      {table_model(1.2, 14.0), 1.0, 14.0, "invalid material: X: the table covers 1.2 to 14 um, not 1 um to 14 um"},
      {table_model(1.2, 14.0), 1.2, 14.5, "invalid material: X: the table covers 1.2 to 14 um, not 1.2 um to 14.5 um"},
      {WithExtinction(Constant{1.5, 0}, Spline::natural({1.0, 2.0}, {0.1, 0.1})), 0.5, 2.0,
       "invalid material: X: the table covers 1 to 2 um, not 0.5 um to 2 um"},
  };
  // Every case must fail with its exact message; the message also labels the assertion.
  for (const auto& c : cases) {
    const auto m = Material::make("X", c.model, {}, c.shortest, c.longest);
    ASSERT_FALSE(m.has_value()) << c.message;
    EXPECT_EQ(m.error().message(), c.message);
  }
}

TEST(Material, RangeEndsAreInclusive) {
  // A one-wavelength range is valid there and nowhere else.
  const auto point = Material::make("P", Constant{2.0, 0.0}, {}, 1.3, 1.3);
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(*point->permittivity(1.3), std::complex<double>(4.0, 0.0));
  // 1.3000000000000003 is the next double above 1.3, so nothing past the end passes.
  EXPECT_FALSE(point->permittivity(1.3000000000000003).has_value());
  // Sellmeier models are never checked for coverage; tables inside their knots pass.
  EXPECT_TRUE(Material::make("S", Sellmeier{{{1.0, 0.1}}, 1.0}, {}, 0.01, 1000.0).has_value());
  EXPECT_TRUE(Material::make("T", table_model(1.2, 14.0), {}, 1.2, 14.0).has_value());
}

TEST(Material, OutsideValidityNamesTheRangeThenTheWavelength) {
  const Material si = silicon();
  EXPECT_TRUE(si.permittivity(1.2).has_value());
  EXPECT_TRUE(si.permittivity(14.0).has_value());
  const auto below = si.permittivity(1.1999);
  ASSERT_FALSE(below.has_value());
  // The error payload holds the name, the wavelength, then the shortest and longest ends.
  EXPECT_EQ(below.error().message(), "Si is only valid from 1.2 to 14 um, not at 1.1999 um");
  EXPECT_EQ(*below.error().get_if<error::OutsideValidity>(), (error::OutsideValidity{"Si", 1.1999, 1.2, 14.0}));
  EXPECT_TRUE(silicon_nitride().permittivity(5.504).has_value());
  EXPECT_EQ(silicon_nitride().permittivity(5.505).error().message(),
            "Si3N4 is only valid from 0.31 to 5.504 um, not at 5.505 um");
  EXPECT_FALSE(silica().permittivity(0.2).has_value());
}

TEST(Material, BuiltInsAt1550nm) {
  // Silicon at a knot: exactly the table value, real.
  EXPECT_EQ(*silicon().permittivity(1.55), std::complex<double>(3.4757 * 3.4757, 0.0));
  EXPECT_EQ(silicon().model().index(1.55), std::complex<double>(3.4757, 0.0));
  // The Sellmeier forms, evaluated exactly by the Python oracle as well;
  // the usual four-decimal values here.
  EXPECT_NEAR(silica().model().index(1.55).real(), 1.4440, 5e-5);
  EXPECT_NEAR(silicon_nitride().model().index(1.55).real(), 1.9963, 5e-5);
}

TEST(Material, BuiltInFieldsAndProvenance) {
  // Parallel arrays: index i of each describes the same built-in.
  const Material materials[] = {silicon_nitride(), silica(), silicon()};
  const char* names[] = {"Si3N4", "SiO2", "Si"};
  const double ranges[][2] = {{0.31, 5.504}, {0.21, 3.71}, {1.2, 14.0}};
  const char* paths[] = {": main/Si3N4/nk/Dormaze.yml", ": main/SiO2/nk/Brenvaud.yml", ": main/Si/nk/Tesmor-293K.yml"};
  for (int i = 0; i < 3; ++i) {
    const auto& m = materials[i];
    EXPECT_EQ(m.name(), names[i]);
    EXPECT_EQ(m.shortest_um(), ranges[i][0]);
    EXPECT_EQ(m.longest_um(), ranges[i][1]);
    // Only the path's ending is checked; the start of the transcription is not pinned.
    EXPECT_TRUE(m.provenance().transcription.ends_with(paths[i])) << m.provenance().transcription;
  }
  // Si3N4 records no temperature; silica and silicon do.
  EXPECT_FALSE(materials[0].provenance().temperature_k.has_value());
  EXPECT_EQ(materials[1].provenance().temperature_k, 293.15);
  EXPECT_EQ(materials[2].provenance().temperature_k, 293.0);
  EXPECT_EQ(materials[0].model().get_if<Sellmeier>()->terms.size(), 2u);
  // The silicon table has 35 knots.
  EXPECT_EQ(materials[2].model().get_if<Table>()->n().x().size(), 35u);
  EXPECT_EQ(silica(), silica());  // fresh but equal values
}

}  // namespace
}  // namespace quarnelite::material
