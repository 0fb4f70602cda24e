/*
 * Tests the facade's catalogue functions against the material catalogue they read from.
 * materials() must mirror catalogue::entries::all() entry by entry and model by model, with
 * exactly one default model per entry. material() is checked for its exact refusal messages and
 * for how it picks a model, axis and parameters. refractive_index and group_index are checked
 * against a closed-form Sellmeier and a central-difference slope, and for the order in which they
 * check their inputs.
 */
#include "facade/catalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace quarnelite::facade {
namespace {

namespace catalogue = material::catalogue;

TEST(Materials, ListsTheCatalogueInOrder) {
  // The info list follows catalogue order, so index e pairs the two lists without any lookup.
  const auto listed = materials();
  const auto entries = catalogue::entries::all();
  ASSERT_EQ(listed.size(), entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const auto& info = listed[e];
    const auto& entry = entries[e];
    EXPECT_EQ(info.id, entry.id);
    EXPECT_EQ(info.name, entry.name);
    EXPECT_EQ(info.formula, entry.formula);
    ASSERT_EQ(info.models.size(), entry.models.size());
    // Counts models flagged is_default; each bool adds 0 or 1.
    int defaults = 0;
    for (std::size_t m = 0; m < entry.models.size(); ++m) {
      const auto& model = info.models[m];
      const auto& source = entry.models[m];
      EXPECT_EQ(model.id, source.id);
      EXPECT_EQ(model.name, source.name);
      EXPECT_EQ(model.accuracy, source.accuracy);
      EXPECT_EQ(model.axes.size(), source.axes.size());
      EXPECT_EQ(model.sources.size(), source.sources.size());
      // Only whether each optional is set is compared here; the values of chosen models are
      // checked in DescribesModels.
      EXPECT_EQ(model.temperature_k.has_value(), source.temperature.has_value());
      EXPECT_EQ(model.composition.has_value(), source.composition.has_value());
      defaults += model.is_default;
    }
    // Each entry must have exactly one default; streaming entry.id names the failing entry.
    EXPECT_EQ(defaults, 1) << entry.id;
  }
}

TEST(Materials, DescribesModels) {
  const auto listed = materials();
  // Linear search by entry id, then model id. It throws rather than returning a reference to
  // nothing, so a missing model fails the test at once.
  const auto find = [&](std::string_view entry, std::string_view model) -> const IndexModelInfo& {
    for (const auto& e : listed)
      if (e.id == entry)
        for (const auto& m : e.models)
          if (m.id == model) return m;
    throw std::runtime_error("missing model");
  };
  const auto& brenvaud = find("sio2", "brenvaud-1965");
  EXPECT_TRUE(brenvaud.is_default);
  EXPECT_EQ(brenvaud.axes, std::vector<std::string>{"isotropic"});
  // The validity range is compared as an exact pair of doubles.
  EXPECT_EQ(brenvaud.range_um, std::make_pair(0.21, 3.71));
  EXPECT_FALSE(brenvaud.temperature_k);
  ASSERT_EQ(brenvaud.sources.size(), 1u);
  // A source string ends with the equation and table it cites, and carries a ", doi:" field when
  // the reference has a DOI.
  EXPECT_TRUE(brenvaud.sources[0].ends_with(", Eq. (1), Table I")) << brenvaud.sources[0];
  EXPECT_NE(brenvaud.sources[0].find(", doi:"), std::string::npos) << brenvaud.sources[0];

  const auto& quodane = find("sio2", "quodane-salvine-2006");
  EXPECT_FALSE(quodane.is_default);
  EXPECT_EQ(quodane.temperature_k, 295.0);
  const auto& wendaclo = find("algaas", "wendaclo-2000");
  EXPECT_TRUE(wendaclo.is_default);
  EXPECT_EQ(wendaclo.temperature_k, 296.15);
  EXPECT_EQ(wendaclo.composition, 0.3);
  EXPECT_FALSE(find("gaas", "wendaclo-2000-gaas").is_default);
  EXPECT_EQ(find("aln", "domvasta-2015-n-polar").axes, (std::vector<std::string>{"ordinary", "extraordinary"}));
  EXPECT_EQ(find("algan", "domvasta-2013-sample-8").axes, std::vector<std::string>{"ordinary"});
  EXPECT_EQ(find("linbo3", "prasolt-1997").axes, std::vector<std::string>{"extraordinary"});
  EXPECT_EQ(find("linbo3-mgo", "kavitra-1997-mgo").sources.size(), 2u);
  // A reference without a DOI shows no empty "doi:" field.
  EXPECT_EQ(find("algaas", "selvanko-1974").sources,
            std::vector<std::string>{"M. A. Afromowitz, Solid State Commun. 15, 59–63 (1974), Eqs. (7)–(12), appendix"});
  // No source anywhere may hold "doi:,", which is a DOI label with nothing after it.
  for (const auto& e : listed)
    for (const auto& m : e.models)
      for (const auto& s : m.sources) EXPECT_EQ(s.find("doi:,"), std::string::npos) << s;
}

TEST(Material, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* id;
    IndexOptions options;
    const char* what;
    const char* message;
  };
  // Each case holds an id and options, the InvalidValue's what field and the full message. Lookups
  // are case-sensitive, so "SiO2" and "Brenvaud-1965" are refused. Messages list the catalogue's
  // ids or a model's ids in catalogue order.
  const Case cases[] = {
      {"SiO2", {}, "material",
       "invalid material: no \"SiO2\" in the catalogue, which has sio2, si3n4, si, gaas, algaas, ingap, inp, aln, "
       "algan, linbo3, linbo3-mgo"},
      {"", {}, "material",
       "invalid material: no \"\" in the catalogue, which has sio2, si3n4, si, gaas, algaas, ingap, inp, aln, algan, "
       "linbo3, linbo3-mgo"},
      {"sio2", {.model = "Brenvaud-1965"}, "index model",
       "invalid index model: sio2 has no model \"Brenvaud-1965\", only brenvaud-1965, quodane-salvine-2006"},
      {"aln", {}, "axis",
       "invalid axis: Domvasta et al. 2015, Al-polar (aln) has the axes ordinary and extraordinary: choose one"},
      {"aln", {.axis = "Ordinary"}, "axis",
       "invalid axis: Domvasta et al. 2015, Al-polar (aln) has the axes ordinary and extraordinary, not \"Ordinary\""},
      {"si", {.axis = "ordinary"}, "axis", "invalid axis: Tesmor 1980 (si) has the axes isotropic, not \"ordinary\""},
      {"sio2", {.model = "quodane-salvine-2006", .temperature_k = 500.0}, "temperature",
       "invalid temperature: 500 is outside the model's range 30 to 300"},
      // A number past the plain range shows with an exponent, not 300 digits.
      {"algaas", {.composition = -1e-300}, "composition",
       "invalid composition: -1e-300 is outside the model's range 0 to 1"},
  };
  // ASSERT_FALSE ends the case before m.error() is read on an unexpected success.
  for (const auto& c : cases) {
    const auto m = material(c.id, c.options);
    ASSERT_FALSE(m) << c.message;
    EXPECT_EQ(m.error().message(), c.message);
    EXPECT_EQ(m.error().get_if<error::InvalidValue>()->what, c.what);
  }
}

TEST(Material, ChoosesModelAxisAndParameters) {
  // Naming the only axis gives the same material as naming none, so a single-axis model needs no
  // axis.
  EXPECT_EQ(material("si", {.axis = "isotropic"})->name(), material("si", {})->name());
  // A temperature for a model without one reaches the builder unheeded.
  EXPECT_TRUE(material("sio2", {.temperature_k = -5.0}));
  const auto o = material("aln", {.axis = "ordinary"}).value();
  const auto e = material("aln", {.axis = "extraordinary"}).value();
  // At 0.6 um the two axes of one model must give different indices.
  EXPECT_NE(o.model().index(0.6), e.model().index(0.6));
  const auto cold = material("sio2", {.model = "quodane-salvine-2006", .temperature_k = 40.0}).value();
  const auto warm = material("sio2", {.model = "quodane-salvine-2006"}).value();
  // With the temperature-dependent model, 40 K gives a lower real index at 1.55 um than passing no
  // temperature at all.
  EXPECT_LT(cold.model().index(1.55).real(), warm.model().index(1.55).real());
}

// Malitson's three-term Sellmeier of fused silica, the default sio2 model.
double silica(double lambda) {
  // l2 is λ² in µm². Each term is B·λ²/(λ² − C²), where C is given as a wavelength and squared in
  // place.
  const double l2 = lambda * lambda;
  return std::sqrt(1 + 0.6961663 * l2 / (l2 - 0.0684043 * 0.0684043) + 0.4079426 * l2 / (l2 - 0.1162414 * 0.1162414) +
                   0.8974794 * l2 / (l2 - 9.896161 * 9.896161));
}

TEST(RefractiveIndex, FollowsTheFormulaInInputOrder) {
  // The wavelengths are unsorted and include both range endpoints 0.21 and 3.71, so the result
  // must keep input order and accept the inclusive edges.
  const std::vector<double> lambdas{1.55, 0.21, 3.71, 0.633, 1.0};
  const auto n = refractive_index("sio2", lambdas, {}).value();
  ASSERT_EQ(n.size(), lambdas.size());
  for (std::size_t i = 0; i < n.size(); ++i) {
    // 8e-16 is about four ulps at n ≈ 1.45. The imaginary part must be exactly zero.
    EXPECT_NEAR(n[i].real(), silica(lambdas[i]), 4e-16 * 2) << lambdas[i];
    EXPECT_EQ(n[i].imag(), 0.0);
  }
}

TEST(RefractiveIndex, ChecksWavelengthsInOrder) {
  // An empty list succeeds with an empty result. The material is still looked up, so an unknown id
  // fails even with no wavelengths.
  EXPECT_TRUE(refractive_index("sio2", {}, {})->empty());
  EXPECT_EQ(refractive_index("nope", {}, {}).error().get_if<error::InvalidValue>()->what, "material");
  const std::vector<double> bad{1.55, 0.0, -1.0};
  // Only the first bad value is reported: 0.0 comes before -1.0, so the message names 0.
  EXPECT_EQ(refractive_index("sio2", bad, {}).error().message(),
            "invalid wavelength: must be positive and finite, got 0 um");
  const std::vector<double> outside{1.0, 0.2};
  const auto error = group_index("sio2", outside, {}).error();
  // 1.0 passes, then 0.2 is positive and finite but below 0.21. That gives OutsideValidity, with
  // the material name, the value and the range, not InvalidValue.
  EXPECT_EQ(error, error::Error(error::OutsideValidity{"SiO2", 0.2, 0.21, 3.71}));
  const std::vector<double> nan{std::numeric_limits<double>::quiet_NaN()};
  // NaN fails the positive-and-finite check and prints as "NaN".
  EXPECT_EQ(group_index("sio2", nan, {}).error().message(),
            "invalid wavelength: must be positive and finite, got NaN um");
}

TEST(GroupIndex, IsTheIndexLessLambdaTimesItsSlope) {
  // The group index is n − λ·dn/dλ. The slope here is a central difference with h = 1e-4 um, whose
  // O(h²) error sits far inside the 1e-6 tolerance.
  for (const char* id : {"sio2", "si3n4", "si", "inp"}) {
    const std::vector<double> lambdas{1.31, 1.55, 2.0};
    const auto ng = group_index(id, lambdas, {}).value();
    for (std::size_t i = 0; i < lambdas.size(); ++i) {
      const double h = 1e-4;
      const std::vector<double> around{lambdas[i] - h, lambdas[i], lambdas[i] + h};
      const auto n = refractive_index(id, around, {}).value();
      const double slope = (n[2].real() - n[0].real()) / (2 * h);
      EXPECT_NEAR(ng[i], n[1].real() - lambdas[i] * slope, 1e-6) << id << " " << lambdas[i];
    }
  }
}

}  // namespace
}  // namespace quarnelite::facade
