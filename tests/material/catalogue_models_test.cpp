// The catalogue's model functions: refusals with their exact messages, names,
// ranges, and values against the published forms of the same coefficients.
#include "material/catalogue/models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "material/catalogue/entries.hpp"
#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// NaN and infinity check that non-finite inputs are refused with the same message as values out of
// range, printed as "NaN" and "inf".
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Dereferences the result without checking it, so use it only where the model accepts its inputs;
// returns the real part of the index at lambda.
double n_at(const Result<Material>& m, double lambda) { return m->model().index(lambda).real(); }

TEST(CatalogueModels, Refusals) {
  struct Case {
    const char* label;
    Result<Material> result;
    const char* message;
  };
  // Each result is built when the array is built. The bounds and inputs print in their shortest
  // form, as in 1.01, 313.15 and 298.0001.
  const Case cases[] = {
      {"selvanko above 1", models::selvanko(1.01), "invalid composition: 1.01 is outside the model's range 0 to 1"},
      {"selvanko NaN", models::selvanko(nan), "invalid composition: NaN is outside the model's range 0 to 1"},
      {"selvanko negative", models::selvanko(-0.1), "invalid composition: -0.1 is outside the model's range 0 to 1"},
      {"wendaclo hot", models::wendaclo(0.3, 400.0),
       "invalid temperature: 400 is outside the model's range 103 to 313.15"},
      {"wendaclo composition first", models::wendaclo(nan, 400.0),
       "invalid composition: NaN is outside the model's range 0 to 1"},
      {"quodane-salvine cold", models::quodane_salvine(29.9),
       "invalid temperature: 29.9 is outside the model's range 30 to 300"},
      {"brotaven infinite", models::brotaven(inf),
       "invalid temperature: inf is outside the model's range 294.15 to 368.15"},
      {"vespolin above 0.51", models::vespolin(0.52),
       "invalid composition: 0.52 is outside the model's range 0 to 0.51"},
      {"glavorin-esplika other T", models::glavorin_esplika(298.0001),
       "invalid temperature: 298.0001 K: the paper fits 298 K and 77 K only"},
      {"tromvel ordinary ends at 373.15", models::tromvel(400.0, false),
       "invalid temperature: 400 is outside the model's range 293.15 to 373.15"},
      {"prasolt NaN", models::prasolt(nan), "invalid temperature: NaN is outside the model's range 293.15 to 523.15"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.label;
    EXPECT_EQ(c.result.error().message(), c.message) << c.label;
  }
  // Samples 0, 10 and 255 give an error value; the cast keeps 255 in range as a byte.
  for (const int sample : {0, 10, 255}) {
    const auto r = models::domvasta_2013(static_cast<std::uint8_t>(sample));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid sample: no sample " + std::to_string(sample));
  }
  // domvasta_2015 panics on an unknown sample instead of returning an error.
  EXPECT_THROW(models::domvasta_2015(2), Panic);
}

TEST(CatalogueModels, AcceptedEdgesNamesAndRanges) {
  const auto gaas = models::selvanko(0.0);
  EXPECT_EQ(gaas->name(), "Al0Ga1As");
  // The shortest wavelength is 1.239842 / 1.385, about 0.895 µm: a photon energy of 1.385 eV
  // converted to µm.
  EXPECT_DOUBLE_EQ(gaas->shortest_um(), 1.239842 / 1.385);
  EXPECT_EQ(gaas->longest_um(), 1.7);
  // -0.0 compares equal to 0, so it passes the range check.
  EXPECT_TRUE(models::selvanko(-0.0).has_value());  // negative zero is accepted
  EXPECT_EQ(models::selvanko(1.0)->name(), "Al1Ga0As");
  // At x = 0 wendaclo names the plain compound, while selvanko(0) keeps "Al0Ga1As".
  EXPECT_EQ(models::wendaclo(0.0, 300.0)->name(), "GaAs");
  EXPECT_EQ(models::wendaclo(0.3, 300.0)->name(), "Al0.3Ga0.7As");
  EXPECT_TRUE(models::wendaclo(1.0, 103.0).has_value());
  EXPECT_TRUE(models::quodane_salvine(300.0).has_value());
  EXPECT_TRUE(models::quodane_salvine(30.0).has_value());
  EXPECT_TRUE(models::tromvel(400.0, true).has_value());
  const auto vespolin = models::vespolin(0.51);
  // Indium is fixed at 0.49 and gallium is 0.51 - x, so 0.2 gives Ga0.31. At x = 0 the Al term is
  // dropped, but at 0.51 "Ga0" stays.
  EXPECT_EQ(vespolin->name(), "In0.49Ga0Al0.51P");
  EXPECT_EQ(models::vespolin(0.0)->name(), "In0.49Ga0.51P");
  EXPECT_EQ(models::vespolin(0.2)->name(), "In0.49Ga0.31Al0.2P");
  // Sample 8 yields one material; sample 2 yields at least two, with (o) and (e) suffixes.
  EXPECT_EQ(models::domvasta_2013(8)->size(), 1u);
  EXPECT_EQ((*models::domvasta_2013(2))[1].name(), "Al0.025Ga0.975N (e)");
  EXPECT_EQ((*models::domvasta_2013(1))[0].name(), "GaN (o)");
  EXPECT_EQ((*models::domvasta_2015(1))[0].provenance().note,
            "N-polar AlN film (about 240 nm, MOCVD on sapphire), spectroscopic ellipsometry from 400 to 900 nm; "
            "accurate to 0.6%");
  const std::string note = models::wendaclo(0.3, 296.15)->provenance().note;
  EXPECT_TRUE(note.starts_with("AlxGa1-xAs with x = 0.3, below the direct gap (0.")) << note;
  // The prefix up to "(0." is 49 characters long, so the fixed text starting at 53 proves exactly
  // four digits follow the "0.".
  EXPECT_TRUE(note.find(" um) to 3 um; fit to the measured data with sigma <= 2.5e-3 (9.9e-3 at x = 0.427)") == 53)
      << note;  // 1/E0 with exactly four decimals
  EXPECT_EQ(models::glavorin_esplika(77.0)->provenance().temperature_k, 77.0);
}

TEST(CatalogueModels, ShortForm) {
  // Rounds to at most four decimals (0.123456 gives 0.1235) and drops trailing zeros (1.0 gives
  // "1"). Values that round to zero, -0.0 included, print "0" with no sign.
  const std::pair<double, const char*> cases[] = {
      {0.3, "0.3"}, {0.025, "0.025"}, {1.0, "1"}, {0.0, "0"}, {0.105, "0.105"}, {2.0, "2"}, {0.7, "0.7"},
      {0.975, "0.975"}, {0.123456, "0.1235"}, {0.00004, "0"}, {-0.0, "0"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(models::short_form(v), text) << v;
  // Negative zero is an accepted composition: its name carries no sign.
  EXPECT_EQ(models::selvanko(-0.0)->name(), "Al0Ga1As");
}

// Values against the published forms written out independently, 1e-12.
TEST(CatalogueModels, AgreeWithThePublishedForms) {
  // Every comparison below is made at lambda = 1.55 µm.
  const double l = 1.55, l2 = l * l;
  // LiNbO3, n^2 - 1 = sum B l^2 / (l^2 - C) with C in um^2 (congruent, 21 °C).
  const auto sellmeier_c = [&](double b1, double c1, double b2, double c2, double b3, double c3) {
    return std::sqrt(1 + b1 * l2 / (l2 - c1) + b2 * l2 / (l2 - c2) + b3 * l2 / (l2 - c3));
  };
  // The first six coefficients are the extraordinary B, C pairs and the last six the ordinary
  // ones. The pair returns the ordinary material first, which is why [0] is compared with no.
  const auto congruent = entries::kavitra_pair({2.9804, 0.02047, 0.5981, 0.0666, 8.9543, 416.08, 2.6734, 0.01764,
                                                1.229, 0.05914, 12.614, 474.6},
                                               "Table 1");
  const double no = sellmeier_c(2.6734, 0.01764, 1.229, 0.05914, 12.614, 474.6);
  const double ne = sellmeier_c(2.9804, 0.02047, 0.5981, 0.0666, 8.9543, 416.08);
  EXPECT_NEAR((*congruent)[0].model().index(l).real(), no, 1e-12 * no);
  EXPECT_NEAR((*congruent)[1].model().index(l).real(), ne, 1e-12 * ne);
  EXPECT_NEAR(no, 2.2111, 1e-4);  // the well-known congruent indices at 1.55 um
  EXPECT_NEAR(ne, 2.1376, 1e-4);
  // MgO-doped, columns exchanged: about 2.21 against 2.13.
  const auto mgo = *entry("linbo3-mgo")->models[0].builder(nan, nan);
  EXPECT_NEAR(mgo[0].model().index(l).real(), 2.21, 0.005);
  EXPECT_NEAR(mgo[1].model().index(l).real(), 2.13, 0.005);

  // AlGaAs, single effective oscillator (textbook form), x = 0.3.
  {
    // The gap, oscillator and dispersion energies are quadratic or linear in x. E is the photon
    // energy in eV, 1.239842 / lambda.
    const double x = 0.3, eg = 1.424 + 1.266 * x + 0.26 * x * x, e0 = 3.65 + 0.871 * x + 0.179 * x * x,
                 ed = 36.1 - 2.45 * x, E = 1.239842 / l;
    const double n2 = 1 + ed / e0 + ed * E * E / std::pow(e0, 3) +
                      ed * std::pow(E, 4) / (2 * std::pow(e0, 3) * (e0 * e0 - eg * eg)) *
                          std::log((2 * e0 * e0 - eg * eg - E * E) / (eg * eg - E * E));
    // The tolerance here is absolute, unlike the relative 1e-12 * n used for the Sellmeier forms.
    EXPECT_NEAR(n_at(models::selvanko(x), l), std::sqrt(n2), 1e-12);
  }
  // AlGaAs below the gap in its E form, x = 0.3, T = 296.15 K, E = 1/lambda (um^-1).
  {
    const double x = 0.3, T = 296.15, E = 1 / l;
    const double kT2 = 2 * 8.61708e-5 * T;  // 2 k_B T in eV, as 0.0001723416 T
    const auto coth = [](double v) { return std::cosh(v) / std::sinh(v); };
    // The 1.5192 eV gap is lowered by two coth terms in 2 k_B T. The gap is then divided by
    // 1.239856, not 1.239842, to give µm^-1, and the test keeps that constant.
    const double gap = 1.5192 + 1.8 * 0.0159 * (1 - coth(0.0159 / kT2)) + 1.1 * 0.0336 * (1 - coth(0.0336 / kT2));
    const double E0 = gap / 1.239856 + 1.1308 * x + 0.1436 * x * x;
    const double C0 = 1 / (50.535 - 150.7 * x - 62.209 * x * x + 797.16 * std::pow(x, 3) - 1125 * std::pow(x, 4) +
                           503.79 * std::pow(x, 5));
    const double C1 = 21.5647 + 113.74 * x - 122.5 * x * x + 108.401 * std::pow(x, 3) - 47.318 * std::pow(x, 4);
    const double E1sq = 4.7171 - 3.237e-4 * T - 1.358e-6 * T * T + 11.006 * x - 3.08 * x * x;
    const double A = 5.9613 + 7.178e-4 * T - 9.53e-7 * T * T - 16.159 * x + 43.511 * x * x -
                     71.317 * std::pow(x, 3) + 57.535 * std::pow(x, 4) - 17.451 * std::pow(x, 5);
    const double n2 = A + C0 / (E0 * E0 - E * E) + C1 / (E1sq - E * E) + (1 - x) * 0.00155 / (0.000724 - E * E) +
                      x * 0.00261 / (0.001331 - E * E);
    EXPECT_NEAR(n_at(models::wendaclo(x, T), l), std::sqrt(n2), 1e-12);
    // The check against 3.2 ties the formula to a known magnitude; the line above only compares
    // two transcriptions of the same formula.
    EXPECT_NEAR(std::sqrt(n2), 3.2, 0.1);
  }
  // MgO:LiNbO3 and congruent LiNbO3 temperature forms at 100 °C.
  {
    // t is in °C; at 100 °C, f = 75.5 * 670.82 = 50646.91. The models take kelvin, hence the t +
    // 273.15 in the calls.
    const double t = 100.0, f = (t - 24.5) * (t + 570.82);
    const double e = 5.756 + 2.86e-6 * f + (0.0983 + 4.7e-8 * f) / (l2 - std::pow(0.202 + 6.113e-8 * f, 2)) +
                     (189.32 + 1.516e-4 * f) / (l2 - 12.52 * 12.52) - 0.0132 * l2;
    EXPECT_NEAR(n_at(models::tromvel(t + 273.15, true), l), std::sqrt(e), 1e-12);
    const double p = 5.35583 + 4.629e-7 * f + (0.100473 + 3.862e-8 * f) / (l2 - std::pow(0.20692 - 0.89e-8 * f, 2)) +
                     (100 + 2.657e-5 * f) / (l2 - 11.34927 * 11.34927) - 1.5334e-2 * l2;
    EXPECT_NEAR(n_at(models::prasolt(t + 273.15), l), std::sqrt(p), 1e-12);
  }
  // InP at 298 K with lambda in Å: n^2 = A + B l^2 / (l^2 - C^2).
  {
    // 1.55 µm is 15500 Å, and C^2 is given directly in Å^2.
    const double la = 15500.0;
    const double n = std::sqrt(7.255 + 2.316 * la * la / (la * la - 39220000.0));
    EXPECT_NEAR(n_at(models::glavorin_esplika(298.0), l), n, 1e-12 * n);
  }
  // Corning 7980 at 295 K.
  {
    const double T = 295.0;
    // Each of the three strengths and three resonance wavelengths is a fourth-degree polynomial in
    // T.
    const double S1 = 1.10127 - 4.94251e-05 * T + 5.27414e-07 * T * T - 1.597e-09 * std::pow(T, 3) +
                      1.75949e-12 * std::pow(T, 4);
    const double S2 = 1.78752e-05 + 4.76391e-05 * T - 4.49019e-07 * T * T + 1.44546e-09 * std::pow(T, 3) -
                      1.57223e-12 * std::pow(T, 4);
    const double S3 = 0.793552 - 0.00127815 * T + 1.84595e-05 * T * T - 9.20275e-08 * std::pow(T, 3) +
                      1.48829e-10 * std::pow(T, 4);
    const double L1 = -0.08906 + 9.0873e-06 * T - 6.53638e-08 * T * T + 7.77072e-11 * std::pow(T, 3) +
                      6.84605e-14 * std::pow(T, 4);
    const double L2 = 0.297562 - 0.000859578 * T + 6.59069e-06 * T * T - 1.09482e-08 * std::pow(T, 3) +
                      7.85145e-13 * std::pow(T, 4);
    const double L3 = 9.34454 - 0.00709788 * T + 0.000101968 * T * T - 5.0766e-07 * std::pow(T, 3) +
                      8.21348e-10 * std::pow(T, 4);
    const double n =
        std::sqrt(1 + S1 * l2 / (l2 - L1 * L1) + S2 * l2 / (l2 - L2 * L2) + S3 * l2 / (l2 - L3 * L3));
    EXPECT_NEAR(n_at(models::quodane_salvine(T), l), n, 1e-12 * n);
    // The built-in silica's 1.4440 is relative to air; this index is absolute (x 1.00027).
    EXPECT_NEAR(n, 1.4444, 1e-4);
  }
  // GaAs, the logarithmic form at 22 °C.
  {
    // brotaven takes kelvin, so 295.15 K is the 22 °C of this form; E is again the photon energy
    // in eV.
    const double E = 1.239842 / l, E2 = E * E;
    const double e0 = 1.425, e1 = 2.400356, e2 = 7.691979, e3 = 0.034303;
    const double n2 = 1 + 0.689578 / std::numbers::pi * std::log((e1 * e1 - E2) / (e0 * e0 - E2)) +
                      12.99386 / std::numbers::pi * std::log((e2 * e2 - E2) / (e1 * e1 - E2)) +
                      0.00218176 / (e3 * e3 - E2);
    EXPECT_NEAR(n_at(models::brotaven(295.15), l), std::sqrt(n2), 1e-12);
    // This absolute check pins the index near 3.374, independent of the transcription compared
    // above.
    EXPECT_NEAR(std::sqrt(n2), 3.374, 0.005);
  }
}

}  // namespace
}  // namespace quarnelite::material::catalogue
